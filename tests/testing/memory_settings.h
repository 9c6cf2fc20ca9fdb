// Product settings held in memory for the tests of the settings' readers: a map the test fills
// and reads back, the reads and writes it saw, and a failure that every read can be made to
// throw, as a broken settings library does through the component's guards. Numbers read as the
// settings library reads them: decimal, an optional minus sign, nothing else.
#pragma once

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/settings/settings.h"
#include "platform/utf.h"
#include "tracecore/guard.h"

namespace qvtest {

class memory_settings_t final : public agent_settings::settings_t {
 public:
  enum class failure_t { none, std_exception, com_error };

  std::map<std::u16string, std::u16string, std::less<>> values;
  std::vector<std::pair<std::u16string, std::u16string>> writes;  // every set, in order
  failure_t failure = failure_t::none;                              // what every read throws
  int reads = 0;                                                    // queries, whatever the answer

  std::u16string query_text(std::u16string_view name, std::u16string_view fallback) override {
    auto found = read(name);
    return found ? *found : std::u16string(fallback);
  }
  bool query_flag(std::u16string_view name, bool fallback) override {
    auto value = query_int(name);
    if (!value || *value == 0) return fallback;
    return *value > 0;
  }
  std::optional<std::int32_t> query_int(std::u16string_view name) override {
    auto found = read(name);
    if (!found) return std::nullopt;
    std::string narrow = platform::utf16_to_utf8(*found);
    std::int32_t value = 0;
    auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    if (error != std::errc() || end != narrow.data() + narrow.size()) return std::nullopt;
    return value;
  }
  std::int32_t set_text(std::u16string_view name, std::u16string_view value) override {
    values[std::u16string(name)] = std::u16string(value);
    writes.emplace_back(name, value);
    return 0;
  }
  std::int32_t set_int(std::u16string_view name, std::int32_t value) override {
    return set_text(name, platform::utf8_to_utf16(std::to_string(value)));
  }

 private:
  std::optional<std::u16string> read(std::u16string_view name) {
    ++reads;
    if (failure == failure_t::std_exception) throw std::runtime_error("settings store is unreadable");
    if (failure == failure_t::com_error) throw tracecore::com_error(0x80070005u);
    auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
};

}  // namespace qvtest
