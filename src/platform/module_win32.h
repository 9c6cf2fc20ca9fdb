// The module (the DLL, or a program that links the code directly) that the calling code is
// linked into: the instance to register window classes under and to find resources in.
#pragma once

#include <windows.h>

namespace platform::win32 {

// Inline with its own anchor, so each module that compiles it asks about itself.
inline HMODULE this_module() noexcept {
  static const char anchor = 0;
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&anchor), &module))
    return nullptr;
  return module;
}

}  // namespace platform::win32
