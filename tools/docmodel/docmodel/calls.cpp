/*
 * Keeps one process-wide list of call-site names. Each call_site_t appends its name under the
 * lock, and its place in the list becomes its index, which call_site_name maps back to the name.
 */
#include "docmodel/calls.h"

#include <deque>
#include <mutex>

namespace docmodel {

namespace {
struct registry_t {
  std::mutex lock;
  std::deque<const char*> names;
};
registry_t& registry() {
  static registry_t* r = new registry_t;  // call sites may run during static teardown
  return *r;
}
}  // namespace

call_site_t::call_site_t(const char* name) noexcept : name_(name) {
  registry_t& r = registry();
  std::lock_guard guard(r.lock);
  // The size before the push is the new entry's index, so sites are numbered 0, 1, 2 in the order
  // they register; entries are never removed.
  index_ = std::uint32_t(r.names.size());
  r.names.push_back(name);
}

std::string_view call_site_name(std::uint32_t index) noexcept {
  registry_t& r = registry();
  std::lock_guard guard(r.lock);
  // An index not registered yet gives an empty view.
  return index < r.names.size() ? std::string_view(r.names[index]) : std::string_view();
}

std::uint32_t call_site_count() noexcept {
  registry_t& r = registry();
  std::lock_guard guard(r.lock);
  return std::uint32_t(r.names.size());
}

}  // namespace docmodel
