// The typed forms of settings_t over a store of texts: what every implementation shares. A
// store answers with a status (negative: failure) as the settings library does; the reading
// rules of setting_text.h apply, and a failed write is traced here, once for every store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "agent/settings/settings.h"

namespace agent_settings {

// Statuses of the settings calls.
constexpr std::int32_t kStatusOk = 0;
constexpr std::int32_t kStatusNotImplemented = std::int32_t(0x80004001u);  // no library or export
constexpr std::int32_t kStatusUnexpected = std::int32_t(0x8000FFFFu);      // anything else thrown
constexpr std::int32_t kStatusNotFound = std::int32_t(0x80070002u);        // no such setting
constexpr std::int32_t kStatusOutOfMemory = std::int32_t(0x8007000Eu);

constexpr bool setting_failed(std::int32_t status) noexcept { return status < 0; }

class text_settings_t : public settings_t {
 public:
  std::u16string query_text(std::u16string_view name, std::u16string_view fallback) override;
  bool query_flag(std::u16string_view name, bool fallback) override;
  std::optional<std::int32_t> query_int(std::u16string_view name) override;
  // A not-found status is traced as the error "INSTALLATION: cannot set '<name>'", any other
  // failure as the error "cannot set '<name>'" after its status. The value is never traced.
  std::int32_t set_text(std::u16string_view name, std::u16string_view value) override;
  std::int32_t set_int(std::u16string_view name, std::int32_t value) override;

 protected:
  // The stored text of `name` in `value`; the status of the query.
  virtual std::int32_t query_value(std::u16string_view name, std::u16string& value) = 0;
  virtual std::int32_t store_value(std::u16string_view name, std::u16string_view value) = 0;
};

}  // namespace agent_settings
