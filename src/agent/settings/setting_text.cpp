/*
 * Parses and formats the decimal text of settings by hand, with no locale or library conversion,
 * and checks the 32-bit range itself.
 */
#include "agent/settings/setting_text.h"

#include <limits>

namespace agent_settings {

namespace {

bool is_space(char16_t c) noexcept { return c == u' ' || c == u'\t'; }

}  // namespace

std::optional<std::int32_t> parse_setting_int(std::u16string_view text) noexcept {
  // Spaces and tabs are trimmed from both ends before the sign, so " -12 " parses to -12, while "-
  // 12" fails on the space after the sign.
  std::size_t i = 0, end = text.size();
  while (i < end && is_space(text[i])) ++i;
  while (end > i && is_space(text[end - 1])) --end;
  bool negative = false;
  if (i < end && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // A sign with no digits, or text that was all spaces, is rejected here.
  if (i == end) return std::nullopt;
  // Accumulated as a negative number so that the most negative value fits.
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  for (; i < end; ++i) {
    char16_t c = text[i];
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 - (c - u'0');
    // Checked after every digit, so a long text fails as soon as it leaves the range; "2147483648"
    // reaches exactly kMin, passes here and fails after the negation below.
    if (value < kMin) return std::nullopt;
  }
  if (!negative) {
    value = -value;
    if (value > kMax) return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

std::u16string setting_text_from_int(std::int32_t value) {
  // Widened to 64 bits so that negating the 32-bit minimum gives 2147483648 instead of
  // overflowing.
  std::int64_t v = value;
  bool negative = v < 0;
  if (negative) v = -v;
  std::u16string digits;
  do {
    // Digits come lowest first and each is inserted at the front: 305 builds "5", "05", "305"; the
    // do loop makes zero give "0".
    digits.insert(digits.begin(), char16_t(u'0' + v % 10));
    v /= 10;
  } while (v != 0);
  if (negative) digits.insert(digits.begin(), u'-');
  return digits;
}

}  // namespace agent_settings
