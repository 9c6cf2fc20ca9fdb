// Interface and class identifiers: 128-bit values written "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

struct nsID {
  std::uint32_t m0 = 0;
  std::uint16_t m1 = 0;
  std::uint16_t m2 = 0;
  std::uint8_t m3[8] = {};

  constexpr bool Equals(const nsID& other) const noexcept { return *this == other; }
  friend constexpr bool operator==(const nsID& a, const nsID& b) noexcept {
    // Every interface query compares identifiers one after another: two 8-byte comparisons
    // at run time instead of eleven member comparisons.
    if (!std::is_constant_evaluated()) return std::memcmp(&a, &b, sizeof(nsID)) == 0;
    if (a.m0 != b.m0 || a.m1 != b.m1 || a.m2 != b.m2) return false;
    for (int i = 0; i < 8; ++i)
      if (a.m3[i] != b.m3[i]) return false;
    return true;
  }

  // Upper-case text form with braces.
  std::string ToString() const;
  // Accepts the braced form (or the bare 36-character form), in either letter case.
  static std::optional<nsID> Parse(std::string_view text) noexcept;
};

static_assert(sizeof(nsID) == 16, "an identifier is 16 bytes without padding, so that bytes compare as members");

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

// The one reader of the text form, for literals when compiled and for text at run time: the
// braced form or the bare 36-character form, in either letter case.
constexpr std::optional<nsID> parse_id(std::string_view s) noexcept {
  if (s.size() == 38) {
    if (s.front() != '{' || s.back() != '}') return std::nullopt;
    s = s.substr(1, 36);
  }
  if (s.size() != 36) return std::nullopt;
  for (std::size_t i = 0; i < 36; ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : hex_value(s[i]) < 0) return std::nullopt;
  }
  auto field = [&](std::size_t pos, std::size_t digits) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < digits; ++i) v = v * 16 + std::uint32_t(hex_value(s[pos + i]));
    return v;
  };
  nsID id;
  id.m0 = field(0, 8);
  id.m1 = std::uint16_t(field(9, 4));
  id.m2 = std::uint16_t(field(14, 4));
  constexpr std::size_t kBytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (std::size_t i = 0; i < 8; ++i) id.m3[i] = std::uint8_t(field(kBytePos[i], 2));
  return id;
}
}  // namespace xpcom::detail

// An identifier from its braced literal, checked when compiled:
//   static constexpr nsIID kIID = NS_IID("{00000000-0000-0000-C000-000000000046}");
consteval nsID NS_IID(std::string_view s) {
  auto id = s.size() == 38 ? xpcom::detail::parse_id(s) : std::nullopt;
  if (!id) throw "identifier literal: expected {8-4-4-4-12} in hexadecimal digits";  // compile-time error only
  return *id;
}

// The identifier of an interface type: every interface declares `static constexpr nsIID kIID`.
#define NS_GET_IID(T) (T::kIID)
