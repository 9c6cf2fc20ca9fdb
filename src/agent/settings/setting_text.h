// How the text of a setting reads as a number or a flag, and how a number is written. Every
// implementation of settings_t reads through these, so that a value means the same whether it
// comes from the settings library or from memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace agent_settings {

// A decimal integer: optional spaces, an optional sign, at least one digit, optional spaces,
// nothing else, within the 32-bit range. Anything else is not a number ("", "yes", "1x",
// "0x10", "99999999999").
std::optional<std::int32_t> parse_setting_int(std::u16string_view text) noexcept;

// A flag from a setting's number (none: the query failed or the text is not a number): above 0
// is true, below 0 is false, 0 and none leave `fallback`.
constexpr bool flag_from_setting(std::optional<std::int32_t> number, bool fallback) noexcept {
  if (!number || *number == 0) return fallback;
  return *number > 0;
}

// Decimal digits, with a leading '-' for a negative value.
std::u16string setting_text_from_int(std::int32_t value);

}  // namespace agent_settings
