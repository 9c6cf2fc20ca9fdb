/*
 * Reads the three Windows places the template directories are computed from, each reported so the
 * caller can tell "not available" from "available but empty". The environment is read into a
 * buffer that grows until the value fits. The shell folder function is looked up in a library
 * loaded for the call and freed on return. The binary directory is read from the registry and
 * given a trailing separator. process_template_locations() ties one source to one set of locations
 * for the whole process.
 */
#include "manifest/locations/location_source_win32.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/win32_raii.h"

namespace manifests::locations {

namespace {

constexpr int kLocalAppDataCreate = 0x801C;  // CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE
constexpr DWORD kBinDirChars = 260;

using get_folder_path_fn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);

// wchar_t is 16 bits on Windows, so the text is copied as UTF-16 up to its NUL.
std::u16string u16(const wchar_t* s) { return std::u16string(reinterpret_cast<const char16_t*>(s)); }

}  // namespace

env_read_t win32_location_source_t::environment(std::u16string_view name) {
  std::wstring wname(name.begin(), name.end());
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    DWORD n = ::GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
    // A return of 0 covers both a missing variable and an empty one; the last error, cleared just
    // before the call, is handed back so the caller can tell them apart.
    if (n == 0) return {std::nullopt, ::GetLastError()};
    // A return below the buffer size is the value's length without its NUL; otherwise it is the
    // size needed with the NUL. For a 300-character value the first call returns 301, the buffer
    // grows to 301, and the second call returns 300.
    if (n < value.size()) {
      value.resize(n);
      return {u16(value.c_str()), 0};
    }
    value.resize(n);
  }
}

shell_folder_read_t win32_location_source_t::local_appdata_folder() {
  platform::win32::unique_module shfolder(::LoadLibraryW(L"SHFOLDER.DLL"));
  if (!shfolder) return {};
  auto fn = reinterpret_cast<get_folder_path_fn>(
      reinterpret_cast<void*>(::GetProcAddress(shfolder.get(), "SHGetFolderPathW")));
  if (!fn) return {};
  wchar_t path[MAX_PATH] = {};
  // The path is copied before the library is freed on return; a failed call or an empty path
  // reports the function as reached but gives no path.
  if (FAILED(fn(nullptr, kLocalAppDataCreate, nullptr, 0, path)) || !path[0]) return {true, std::nullopt};
  return {true, u16(path)};
}

bin_dir_read_t win32_location_source_t::bin_dir() {
  platform::win32::unique_hkey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Corvantis\\Applications", 0,
                      KEY_READ | KEY_WOW64_32KEY, key.put()) != ERROR_SUCCESS)
    return {};
  wchar_t value[kBinDirChars + 1] = {};
  DWORD type = 0;
  DWORD bytes = kBinDirChars * sizeof(wchar_t);
  if (::RegQueryValueExW(key.get(), L"BinDir", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return {true, std::nullopt};
  // The value need not carry its NUL; the buffer holds one more character than was read.
  value[std::min<DWORD>(bytes / sizeof(wchar_t), kBinDirChars)] = L'\0';
  std::u16string dir = u16(value);
  if (dir.empty()) return {true, std::nullopt};
  // A directory without a trailing separator gets a backslash, so "C:\App" becomes "C:\App\" and
  // file names can be appended directly.
  if (dir.back() != u'\\' && dir.back() != u'/') dir.push_back(u'\\');
  return {true, dir};
}

template_locations_t& process_template_locations() {
  static win32_location_source_t source;
  // source is declared first, so it is constructed before, and destroyed after, the locations it
  // is given; both are built once, on the first call.
  static template_locations_t locations(source);
  return locations;
}

}  // namespace manifests::locations
