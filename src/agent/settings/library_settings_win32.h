// The settings of the installed product, read and written through its settings library, and
// the installation flags read from them once per process.
#pragma once

#include "agent/settings/product_flags.h"
#include "agent/settings/settings_library_win32.h"
#include "agent/settings/text_settings.h"

namespace agent_settings {

// settings_t over a settings library (the process's one unless told otherwise).
class library_settings_t final : public text_settings_t {
 public:
  library_settings_t() noexcept : library_(process_settings_library()) {}
  explicit library_settings_t(const settings_library_t& library) noexcept : library_(library) {}

 protected:
  std::int32_t query_value(std::u16string_view name, std::u16string& value) override {
    return library_.query(name, value);
  }
  std::int32_t store_value(std::u16string_view name, std::u16string_view value) override {
    return library_.set(name, value);
  }

 private:
  const settings_library_t& library_;
};

// The process's settings, over process_settings_library().
settings_t& process_settings() noexcept;

// The installation flags, read from process_settings() on the first call and kept: a change of
// the settings takes effect in the next process.
const product_flags_t& process_product_flags() noexcept;

}  // namespace agent_settings
