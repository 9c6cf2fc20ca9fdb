/*
 * Keeps settings as text in ordered maps and answers the queries of text_settings_t from them.
 * Each query is counted per name before anything can fail. The status set by fail_with is returned
 * by every later query and store until it is set back to kStatusOk; put, erase and value bypass
 * both the counter and the failure.
 */
#include "agent/settings/memory_settings.h"

namespace agent_settings {

memory_settings_t::memory_settings_t(
    std::initializer_list<std::pair<std::u16string, std::u16string>> values) {
  for (const auto& [name, value] : values) put(name, value);
}

void memory_settings_t::put(std::u16string_view name, std::u16string_view value) {
  // Replaces an existing value, so when the initializer list repeats a name the last value wins.
  values_.insert_or_assign(std::u16string(name), std::u16string(value));
}

void memory_settings_t::erase(std::u16string_view name) {
  auto it = values_.find(name);
  if (it != values_.end()) values_.erase(it);
}

std::optional<std::u16string> memory_settings_t::value(std::u16string_view name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::size_t memory_settings_t::reads(std::u16string_view name) const {
  auto it = reads_.find(name);
  return it == reads_.end() ? 0 : it->second;
}

std::int32_t memory_settings_t::query_value(std::u16string_view name, std::u16string& value) {
  auto counted = reads_.find(name);
  // Counted before the failure check, so a query answered by the injected failure still counts as
  // a read.
  if (counted == reads_.end()) counted = reads_.emplace(std::u16string(name), 0).first;
  ++counted->second;
  if (setting_failed(failure_)) return failure_;
  auto it = values_.find(name);
  if (it == values_.end()) return kStatusNotFound;
  value = it->second;
  return kStatusOk;
}

std::int32_t memory_settings_t::store_value(std::u16string_view name, std::u16string_view value) {
  if (setting_failed(failure_)) return failure_;
  put(name, value);
  return kStatusOk;
}

}  // namespace agent_settings
