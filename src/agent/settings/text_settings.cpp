/*
 * Implements the typed reads and writes of text_settings_t on top of the two hooks query_value and
 * store_value, which each concrete store supplies.
 */
#include "agent/settings/text_settings.h"

#include <cstdarg>
#include <string>

#include "agent/settings/setting_text.h"
#include "platform/utf.h"
#include "tracecore/trace.h"

namespace agent_settings {

namespace {

// An error record of the given text alone, without a status in front.
void trace_error_line(const char* format, ...) noexcept
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void trace_error_line(const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  tracecore::detail::vmessage(tracecore::kind_error, format, args);
  va_end(args);
}

}  // namespace

std::u16string text_settings_t::query_text(std::u16string_view name, std::u16string_view fallback) {
  std::u16string value;
  // Any failure, not-found included, answers the fallback; a success answers the stored text even
  // when it is empty.
  if (setting_failed(query_value(name, value))) return std::u16string(fallback);
  return value;
}

bool text_settings_t::query_flag(std::u16string_view name, bool fallback) {
  // A missing or failed setting reaches flag_from_setting as an empty optional, together with the
  // fallback.
  return flag_from_setting(query_int(name), fallback);
}

std::optional<std::int32_t> text_settings_t::query_int(std::u16string_view name) {
  std::u16string value;
  if (setting_failed(query_value(name, value))) return std::nullopt;
  return parse_setting_int(value);
}

std::int32_t text_settings_t::set_text(std::u16string_view name, std::u16string_view value) {
  std::int32_t status = store_value(name, value);
  // The name is converted to UTF-8 only when tracing is on, and the status is returned whether or
  // not it was traced.
  if (setting_failed(status) && tracecore::on()) {
    std::string utf8_name = platform::utf16_to_utf8(name);
    if (status == kStatusNotFound) {
      // The installation lacks the setting: the name says it all.
      trace_error_line("INSTALLATION: cannot set '%s'", utf8_name.c_str());
    } else {
      std::string text = "cannot set '" + utf8_name + "'";
      tracecore::error(text.c_str(), std::uint32_t(status));
    }
  }
  return status;
}

std::int32_t text_settings_t::set_int(std::u16string_view name, std::int32_t value) {
  // The number is written as its setting text, so set_int fails and traces exactly as set_text
  // does.
  return set_text(name, setting_text_from_int(value));
}

}  // namespace agent_settings
