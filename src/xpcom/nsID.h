// Interface and class identifiers: 128-bit values written "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct nsID {
  std::uint32_t m0 = 0;
  std::uint16_t m1 = 0;
  std::uint16_t m2 = 0;
  std::uint8_t m3[8] = {};

  constexpr bool Equals(const nsID& other) const noexcept { return *this == other; }
  friend constexpr bool operator==(const nsID&, const nsID&) = default;

  // Upper-case text form with braces.
  std::string ToString() const;
  // Accepts the braced form (or the bare 36-character form), in either letter case.
  static std::optional<nsID> Parse(std::string_view text) noexcept;
};

using nsIID = nsID;
using nsCID = nsID;
using REFNSIID = const nsIID&;

namespace xpcom::detail {
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr std::uint32_t hex_field(std::string_view s, std::size_t pos, std::size_t digits) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    int d = hex_value(s[pos + i]);
    if (d < 0) throw "identifier literal: bad hexadecimal digit";  // compile-time error only
    v = v * 16 + std::uint32_t(d);
  }
  return v;
}
}  // namespace xpcom::detail

// An identifier from its braced literal, checked when compiled:
//   static constexpr nsIID kIID = NS_IID("{00000000-0000-0000-C000-000000000046}");
consteval nsID NS_IID(std::string_view s) {
  if (s.size() != 38 || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' || s[19] != '-' ||
      s[24] != '-')
    throw "identifier literal: expected {8-4-4-4-12}";
  nsID id;
  id.m0 = xpcom::detail::hex_field(s, 1, 8);
  id.m1 = std::uint16_t(xpcom::detail::hex_field(s, 10, 4));
  id.m2 = std::uint16_t(xpcom::detail::hex_field(s, 15, 4));
  id.m3[0] = std::uint8_t(xpcom::detail::hex_field(s, 20, 2));
  id.m3[1] = std::uint8_t(xpcom::detail::hex_field(s, 22, 2));
  for (std::size_t i = 0; i < 6; ++i) id.m3[2 + i] = std::uint8_t(xpcom::detail::hex_field(s, 25 + 2 * i, 2));
  return id;
}

// The identifier of an interface type: every interface declares `static constexpr nsIID kIID`.
#define NS_GET_IID(T) (T::kIID)
