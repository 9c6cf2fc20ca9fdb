// Settings held in memory, with the typed reading rules of the settings library: what the
// readers of settings are tested with. It counts the queries of each name, so that a test can
// tell a setting that was read from one that was not, and it can be made to fail every call
// as an installation without the settings library does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "agent/settings/text_settings.h"

namespace agent_settings {

class memory_settings_t final : public text_settings_t {
 public:
  memory_settings_t() = default;
  memory_settings_t(std::initializer_list<std::pair<std::u16string, std::u16string>> values);

  void put(std::u16string_view name, std::u16string_view value);
  void erase(std::u16string_view name);
  // The stored text, or none.
  std::optional<std::u16string> value(std::u16string_view name) const;

  // From now on every query and every write fails with `status` (kStatusOk: back to normal).
  void fail_with(std::int32_t status) noexcept { failure_ = status; }
  // How often `name` was queried, whatever the answer.
  std::size_t reads(std::u16string_view name) const;

 protected:
  std::int32_t query_value(std::u16string_view name, std::u16string& value) override;
  std::int32_t store_value(std::u16string_view name, std::u16string_view value) override;

 private:
  std::map<std::u16string, std::u16string, std::less<>> values_;
  std::map<std::u16string, std::size_t, std::less<>> reads_;
  std::int32_t failure_ = kStatusOk;
};

}  // namespace agent_settings
