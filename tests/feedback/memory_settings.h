// Settings held in memory for the feedback display's tests, with the typed readings of the
// settings library and a record of every write.
#pragma once

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "agent/settings/settings.h"

namespace feedback::testing {

class memory_settings_t : public agent_settings::settings_t {
 public:
  // Values are keyed by name and stored as text, whatever type they were written as.
  std::map<std::u16string, std::u16string> values;
  // Every write in call order, including repeats of the same name, which values would hide.
  std::vector<std::pair<std::u16string, std::u16string>> writes;

  std::u16string query_text(std::u16string_view name, std::u16string_view fallback) override {
    auto it = values.find(std::u16string(name));
    return it == values.end() ? std::u16string(fallback) : it->second;
  }
  // A missing value, text that is not a number, or 0 falls back. Any positive number reads as true
  // and any negative as false, so "-1" is false.
  bool query_flag(std::u16string_view name, bool fallback) override {
    auto v = query_int(name);
    if (!v || *v == 0) return fallback;
    return *v > 0;
  }
  // The whole text must parse as a decimal int32. For example, "12x" or an empty value gives
  // nullopt. Each UTF-16 unit is narrowed to one char first.
  std::optional<std::int32_t> query_int(std::u16string_view name) override {
    auto it = values.find(std::u16string(name));
    if (it == values.end()) return std::nullopt;
    std::string narrow(it->second.begin(), it->second.end());
    std::int32_t v = 0;
    auto [end, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v);
    if (ec != std::errc() || end != narrow.data() + narrow.size()) return std::nullopt;
    return v;
  }
  // Always reports 0 and records the write after storing it.
  std::int32_t set_text(std::u16string_view name, std::u16string_view value) override {
    values[std::u16string(name)] = std::u16string(value);
    writes.emplace_back(name, value);
    return 0;
  }
  // Stored as decimal text so query_int reads it back. It is logged once, through set_text.
  std::int32_t set_int(std::u16string_view name, std::int32_t value) override {
    std::string s = std::to_string(value);
    return set_text(name, std::u16string(s.begin(), s.end()));
  }
};

}  // namespace feedback::testing
