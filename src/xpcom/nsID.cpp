#include "xpcom/nsID.h"

#include <cstdio>

std::string nsID::ToString() const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(m0),
                unsigned(m1), unsigned(m2), m3[0], m3[1], m3[2], m3[3], m3[4], m3[5], m3[6], m3[7]);
  return buf;
}

std::optional<nsID> nsID::Parse(std::string_view s) noexcept {
  if (s.size() == 38) {
    if (s.front() != '{' || s.back() != '}') return std::nullopt;
    s = s.substr(1, 36);
  }
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return std::nullopt;
  auto field = [&](std::size_t pos, std::size_t digits, std::uint32_t& out) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      int d = xpcom::detail::hex_value(s[pos + i]);
      if (d < 0) return false;
      v = v * 16 + std::uint32_t(d);
    }
    out = v;
    return true;
  };
  nsID id;
  std::uint32_t v = 0;
  if (!field(0, 8, v)) return std::nullopt;
  id.m0 = v;
  if (!field(9, 4, v)) return std::nullopt;
  id.m1 = std::uint16_t(v);
  if (!field(14, 4, v)) return std::nullopt;
  id.m2 = std::uint16_t(v);
  static constexpr std::size_t kBytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (std::size_t i = 0; i < 8; ++i) {
    if (!field(kBytePos[i], 2, v)) return std::nullopt;
    id.m3[i] = std::uint8_t(v);
  }
  return id;
}
