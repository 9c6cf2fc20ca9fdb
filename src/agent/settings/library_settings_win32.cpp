#include "agent/settings/library_settings_win32.h"

#include "agent/settings/product_flags_reader.h"

namespace agent_settings {

// Built on first use over the process's settings library and shared by every caller for the rest
// of the process.
settings_t& process_settings() noexcept {
  static library_settings_t settings(process_settings_library());
  return settings;
}

const product_flags_t& process_product_flags() noexcept {
  static const product_flags_t flags = [] {
    // An exception while reading gives all-false flags, which managed_installation reads as true;
    // that result is kept for good.
    try {
      return read_product_flags(process_settings());
    } catch (...) {
      return product_flags_t{};
    }
  }();
  return flags;
}

}  // namespace agent_settings
