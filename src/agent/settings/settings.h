// Named settings of the installed product, read and written through its settings library.
// All values are text; the typed forms below are how the component reads them. Portable, so
// that everything that reads a setting is tested with settings held in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace agent_settings {

class settings_t {
 public:
  virtual ~settings_t() = default;

  // The value, or `fallback` when the query fails.
  virtual std::u16string query_text(std::u16string_view name, std::u16string_view fallback) = 0;
  // A non-zero decimal number reads true when it is above 0 and false below; "0", a text that
  // is not a number and a failed query leave `fallback`.
  virtual bool query_flag(std::u16string_view name, bool fallback) = 0;
  // The decimal value; none when the query fails or the text is not a number.
  virtual std::optional<std::int32_t> query_int(std::u16string_view name) = 0;
  // Status of the settings library (negative: failure, traced by the implementation).
  virtual std::int32_t set_text(std::u16string_view name, std::u16string_view value) = 0;
  virtual std::int32_t set_int(std::u16string_view name, std::int32_t value) = 0;
};

}  // namespace agent_settings
