/*
 * Locates and loads the product's resource library. The branding key comes from a string resource
 * of the host or the default and is opened in HKEY_LOCAL_MACHINE, with a retry on the default key.
 * Its "DLLPath" is read and expanded, and the file is loaded as a data file. Every failure is
 * traced and gives an empty handle; resource_library keeps the outcome in a function-local static.
 */
#include "agent/settings/resource_library_win32.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "platform/utf.h"
#include "tracecore/guard.h"
#include "tracecore/trace.h"
#include "tracecore/trace_registry_win32.h"

namespace agent_settings {

using platform::win32::unique_hkey;
using platform::win32::unique_module;

namespace {

unique_hkey open_branding_key(const std::wstring& path) {
  unique_hkey key;
  // No KEY_WOW64 flag: the key is looked up in the process's default registry view.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
    return {};
  return key;
}

std::optional<std::wstring> read_dll_path(HKEY key) {
  DWORD type = 0;
  // This first query only learns the value's type, so that an expandable string can be told from a
  // plain one; read_string then fetches the text.
  if (::RegQueryValueExW(key, kDllPathValue, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) return std::nullopt;
  std::optional<std::wstring> path = tracecore::registry::read_string(key, kDllPathValue);
  if (!path || path->empty() || path->size() > kMaxDllPathLength) return std::nullopt;
  if (type != REG_EXPAND_SZ) return path;
  // Called with no buffer, it returns the size needed including the terminating NUL; a second
  // result above that size means the expansion grew in between and is rejected.
  DWORD needed = ::ExpandEnvironmentStringsW(path->c_str(), nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::vector<wchar_t> expanded(needed);
  DWORD n = ::ExpandEnvironmentStringsW(path->c_str(), expanded.data(), needed);
  if (n == 0 || n > needed) return std::nullopt;
  // Built from the terminated buffer rather than from n, so the NUL that n counts is not kept.
  return std::wstring(expanded.data());
}

}  // namespace

std::wstring branding_key_path(HMODULE host) {
  // With a zero length LoadStringW hands out a pointer to the resource itself (not terminated).
  const wchar_t* text = nullptr;
  int n = host ? ::LoadStringW(host, kBrandingKeyStringId, reinterpret_cast<LPWSTR>(&text), 0) : 0;
  // A null host, a missing resource or a zero length falls back to the default key.
  if (n > 0 && text) return std::wstring(text, std::size_t(n));
  return kDefaultBrandingKey;
}

unique_module load_resource_library(HMODULE host) noexcept {
  QV_SCOPE("CBranding::LoadResourceDLL");
  try {
    std::wstring key_path = branding_key_path(host);
    unique_hkey key = open_branding_key(key_path);
    // Retries with the default key only when a key named by the host failed; when the default
    // itself failed, a second attempt would not help.
    if (!key && key_path != kDefaultBrandingKey) {
      key_path = kDefaultBrandingKey;
      key = open_branding_key(key_path);
    }
    if (!key) {
      QV_TRACE("Open Branding key %s in registry Failed", platform::wide_to_utf8(key_path).c_str());
      return {};
    }
    std::optional<std::wstring> path = read_dll_path(key.get());
    if (!path) {
      QV_TRACE("Failed to find DllPath under Branding key in registry");
      return {};
    }
    unique_module library(::LoadLibraryExW(path->c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!library) {
      // Read straight after the failed load, before tracing can change the last error.
      std::uint32_t error = platform::last_error();
      QV_TRACE("failed to load resource dll , GetLastError returned 0x%08x", unsigned(error));
      return {};
    }
    return library;
  } catch (const std::exception& e) {
    tracecore::trace_std_exception(e.what());
  }
  return {};
}

HMODULE resource_library() noexcept {
  // GetModuleHandleW(nullptr) is the executable that started the process, so its string resource
  // picks the branding key, not this component's module.
  static const unique_module library = load_resource_library(::GetModuleHandleW(nullptr));
  return library.get();
}

}  // namespace agent_settings
