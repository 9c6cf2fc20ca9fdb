// The settings library "QvoSet.dll": found, loaded once per process and kept, and called with
// the records of settings_abi_win32.h. A missing library or export answers E_NOTIMPL without
// calling anything; a COM error thrown by a call answers its status, anything else thrown
// E_UNEXPECTED. Nothing here throws.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "agent/settings/settings_abi_win32.h"
#include "platform/win32_raii.h"

namespace agent_settings {

// The activation context of a module's own manifest (resource 2 of type RT_MANIFEST, the one a
// DLL carries for the libraries it loads), active on this thread for the life of the scope. A
// module without that manifest leaves the thread's context as it is.
class activation_scope_t {
 public:
  explicit activation_scope_t(HMODULE module) noexcept;
  ~activation_scope_t();
  activation_scope_t(const activation_scope_t&) = delete;
  activation_scope_t& operator=(const activation_scope_t&) = delete;
  bool active() const noexcept { return cookie_ != 0; }

 private:
  HANDLE context_ = INVALID_HANDLE_VALUE;
  ULONG_PTR cookie_ = 0;
};

class settings_library_t {
 public:
  struct exports_t {
    abi::query_fn query = nullptr;
    abi::set_fn set = nullptr;
    abi::env_fn env = nullptr;
  };

  // No library: every call answers E_NOTIMPL.
  settings_library_t() noexcept = default;
  // Owns `module` and resolves its three exports; a missing one stays unavailable.
  explicit settings_library_t(platform::win32::unique_module module) noexcept;
  // Functions of this process, for callers that stand in for the library.
  explicit settings_library_t(const exports_t& exports) noexcept : exports_(exports) {}

  // The library at the first of `paths` that loads, inside the activation context of the
  // module that contains this code when that module carries one; none when no path loads.
  static settings_library_t load(const std::vector<std::u16string>& paths) noexcept;

  bool loaded() const noexcept { return module_.get() != nullptr; }
  HMODULE module() const noexcept { return module_.get(); }
  const exports_t& exports() const noexcept { return exports_; }

  // The status of "api_settings_query"; on success `value` holds the text.
  std::int32_t query(std::u16string_view name, std::u16string& value) const noexcept;
  // The status of "api_settings_set".
  std::int32_t set(std::u16string_view name, std::u16string_view value) const noexcept;

 private:
  platform::win32::unique_module module_;
  exports_t exports_;
};

// The module that contains this code: the component's DLL, or the program it is linked into.
HMODULE own_module() noexcept;
// Its full path ("" when unknown).
std::u16string module_path(HMODULE module);

// The process's settings library: loaded on the first call from the installation directory,
// else from beside the component's module, and kept for the life of the process.
const settings_library_t& process_settings_library() noexcept;

}  // namespace agent_settings
