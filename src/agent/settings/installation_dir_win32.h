// The installation directory from the registry and the environment (see installation_dir.h).
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "agent/settings/installation_dir.h"

namespace agent_settings {

// The keys under HKEY_LOCAL_MACHINE, read in the 32-bit view: the product installs as a
// 32-bit program, so a 64-bit process finds its values where the installer put them.
inline constexpr wchar_t kProductKey[] = L"SOFTWARE\\Corvantis\\Applications\\ZEM";
inline constexpr wchar_t kApplicationsKey[] = L"SOFTWARE\\Corvantis\\Applications";
inline constexpr wchar_t kBinDirValue[] = L"BinDir";

// "BinDir" under `key_path` (REG_SZ or REG_EXPAND_SZ, as stored: not expanded); none when the
// key or the value is missing or of another type.
std::optional<std::u16string> read_bin_dir(const wchar_t* key_path);

// The two values and the "ProgramFiles" variable, as they are now.
installation_sources_t read_installation_sources();

// installation_dir(read_installation_sources()).
std::u16string read_installation_dir();

}  // namespace agent_settings
