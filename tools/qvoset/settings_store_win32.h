// Where the settings library of the development installation keeps the product settings: one
// REG_SZ value per setting under HKEY_CURRENT_USER\Software\Corvantis\Settings, named as the
// setting. The library's exports and the qvoset command line both go through here.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace qvoset {

inline constexpr wchar_t kSettingsKey[] = L"Software\\Corvantis\\Settings";
inline constexpr wchar_t kSettingsKeyFull[] = L"HKEY_CURRENT_USER\\Software\\Corvantis\\Settings";

// Statuses are HRESULTs: S_OK, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) (0x80070002) for a
// setting that does not exist, E_INVALIDARG for a name that is empty or holds a NUL (the
// registry would cut it there) and a value that holds a NUL, else the registry's error.
HRESULT read_setting(const std::wstring& name, std::wstring& value);
HRESULT write_setting(const std::wstring& name, const std::wstring& value);
HRESULT remove_setting(const std::wstring& name);
// Every setting with its value, in the registry's order.
HRESULT list_settings(std::vector<std::pair<std::wstring, std::wstring>>& settings);
// Removes every setting (and the key); S_OK also when there was none.
HRESULT remove_all_settings();

}  // namespace qvoset
