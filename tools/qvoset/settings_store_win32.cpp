/*
 * Keeps each setting as one REG_SZ value under HKEY_CURRENT_USER\kSettingsKey. Each public
 * function checks the name, opens the key through open_settings with only the access it needs, and
 * returns Win32 errors as HRESULTs. Only write_setting creates the key. Reading or removing from a
 * missing key fails with not found, while list_settings treats a missing key as an empty list.
 * read_value is shared by read_setting and list_settings, so both treat a value that is not REG_SZ
 * as absent.
 */
#include "settings_store_win32.h"

#include "platform/win32_raii.h"

namespace qvoset {

using platform::win32::unique_hkey;

namespace {

// An empty name would address the key's default value. A name with a NUL would be cut at it by
// c_str() and would name a different value.
bool valid_name(const std::wstring& name) noexcept {
  return !name.empty() && name.find(L'\0') == std::wstring::npos;
}

// With create the missing key is made; without it a missing key gives ERROR_FILE_NOT_FOUND.
// ERROR_SUCCESS maps to S_OK.
HRESULT open_settings(REGSAM access, bool create, unique_hkey& key) {
  LONG err = create ? ::RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, access, nullptr,
                                        key.put(), nullptr)
                    : ::RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, access, key.put());
  return HRESULT_FROM_WIN32(err);
}

// A REG_SZ value of an open key; values of other types do not count as settings.
HRESULT read_value(HKEY key, const wchar_t* name, std::wstring& value) {
  DWORD type = 0, bytes = 0;
  // First call with no buffer only learns the type and the data size in bytes.
  LONG err = ::RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes);
  if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err);
  if (type != REG_SZ) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  // One extra character covers data stored without a terminator. For example, "abc" stored with
  // its terminator is 8 bytes, giving 4+1=5 characters.
  std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
  // The second call reads bytes as the buffer's capacity, so it must be reset from the size query.
  bytes = DWORD(buffer.size() * sizeof(wchar_t));
  err = ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
  if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err);
  // Cut to what was actually returned, then trailing NULs are dropped. In the example, 8 bytes
  // give 4 characters, "abc\0", which become "abc".
  buffer.resize(bytes / sizeof(wchar_t));
  while (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
  value = std::move(buffer);
  return S_OK;
}

}  // namespace

HRESULT read_setting(const std::wstring& name, std::wstring& value) {
  if (!valid_name(name)) return E_INVALIDARG;
  unique_hkey key;
  HRESULT hr = open_settings(KEY_QUERY_VALUE, false, key);
  if (FAILED(hr)) return hr;
  return read_value(key.get(), name.c_str(), value);
}

HRESULT write_setting(const std::wstring& name, const std::wstring& value) {
  if (!valid_name(name) || value.find(L'\0') != std::wstring::npos) return E_INVALIDARG;
  unique_hkey key;
  HRESULT hr = open_settings(KEY_SET_VALUE, true, key);
  if (FAILED(hr)) return hr;
  // The byte count includes the terminator: "abc" is written as 8 bytes.
  return HRESULT_FROM_WIN32(::RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ,
                                             reinterpret_cast<const BYTE*>(value.c_str()),
                                             DWORD((value.size() + 1) * sizeof(wchar_t))));
}

HRESULT remove_setting(const std::wstring& name) {
  if (!valid_name(name)) return E_INVALIDARG;
  unique_hkey key;
  // Opened without create, so removing from a missing key reports not found instead of making the
  // key.
  HRESULT hr = open_settings(KEY_SET_VALUE, false, key);
  if (FAILED(hr)) return hr;
  return HRESULT_FROM_WIN32(::RegDeleteValueW(key.get(), name.c_str()));
}

HRESULT list_settings(std::vector<std::pair<std::wstring, std::wstring>>& settings) {
  settings.clear();
  unique_hkey key;
  HRESULT hr = open_settings(KEY_QUERY_VALUE, false, key);
  // No key means no settings: an empty list and S_OK.
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return S_OK;
  if (FAILED(hr)) return hr;
  DWORD count = 0, longest_name = 0;
  LONG err = ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                &longest_name, nullptr, nullptr, nullptr);
  if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err);
  // The reported longest name excludes the terminator, hence +1.
  std::wstring name(longest_name + 1, L'\0');
  for (DWORD i = 0; i < count; ++i) {
    // RegEnumValueW overwrites length with the name length it wrote, so it is reset for each
    // value.
    DWORD length = DWORD(name.size());
    DWORD type = 0;
    err = ::RegEnumValueW(key.get(), i, name.data(), &length, nullptr, &type, nullptr, nullptr);
    if (err == ERROR_NO_MORE_ITEMS) break;
    if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err);
    if (type != REG_SZ) continue;
    std::wstring value_name(name.data(), length);
    std::wstring value;
    // A value that cannot be read is left out instead of failing the whole list.
    if (SUCCEEDED(read_value(key.get(), value_name.c_str(), value)))
      settings.emplace_back(std::move(value_name), std::move(value));
  }
  return S_OK;
}

HRESULT remove_all_settings() {
  // RegDeleteTreeW empties the key; the key itself goes with RegDeleteKeyW.
  LONG err = ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
  // A missing key counts as already removed.
  if (err == ERROR_FILE_NOT_FOUND) return S_OK;
  if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err);
  err = ::RegDeleteKeyW(HKEY_CURRENT_USER, kSettingsKey);
  return err == ERROR_SUCCESS || err == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(err);
}

}  // namespace qvoset
