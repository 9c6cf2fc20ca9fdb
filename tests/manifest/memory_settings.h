// Product settings held in memory, read the way the settings library's callers read them.
#pragma once

#include <charconv>
#include <map>
#include <string>

#include "agent/settings/settings.h"
#include "platform/utf.h"

namespace qvtest {

// Settings live in the values map, keyed by name, with every value stored as text.
class memory_settings_t final : public agent_settings::settings_t {
 public:
  std::map<std::u16string, std::u16string> values;
  // Counts every lookup by query_text or query_int. A query_flag call counts once, through
  // query_int.
  int queries = 0;

  std::u16string query_text(std::u16string_view name, std::u16string_view fallback) override {
    ++queries;
    auto at = values.find(std::u16string(name));
    return at == values.end() ? std::u16string(fallback) : at->second;
  }
  // A missing value, text that does not parse, or 0 all give the fallback. Any positive number
  // gives true and any negative number gives false, so "-1" reads as false.
  bool query_flag(std::u16string_view name, bool fallback) override {
    auto v = query_int(name);
    if (!v || *v == 0) return fallback;
    return *v > 0;
  }
  std::optional<std::int32_t> query_int(std::u16string_view name) override {
    ++queries;
    auto at = values.find(std::u16string(name));
    if (at == values.end()) return std::nullopt;
    std::string text = platform::utf16_to_utf8(at->second);
    std::int32_t v = 0;
    // from_chars accepts a leading minus but no blanks and no '+'. A number outside int32 reports
    // an error.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Trailing text such as "12x" also makes the value count as missing.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
  }
  // Both setters overwrite any earlier value and always report 0.
  std::int32_t set_text(std::u16string_view name, std::u16string_view value) override {
    values[std::u16string(name)] = std::u16string(value);
    return 0;
  }
  std::int32_t set_int(std::u16string_view name, std::int32_t value) override {
    std::string text = std::to_string(value);
    values[std::u16string(name)] = platform::utf8_to_utf16(text);
    return 0;
  }
};

}  // namespace qvtest
