/*
 * Gathers the installation sources as they are now: two "BinDir" values from the 32-bit view of
 * HKEY_LOCAL_MACHINE and the "ProgramFiles" variable. Each is converted to UTF-16 and handed to
 * installation_dir for the choice; nothing is cached, so every call reads them again.
 */
#include "agent/settings/installation_dir_win32.h"

#include "platform/platform.h"
#include "platform/utf.h"
#include "platform/win32_raii.h"
#include "tracecore/trace_registry_win32.h"

namespace agent_settings {

std::optional<std::u16string> read_bin_dir(const wchar_t* key_path) {
  platform::win32::unique_hkey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.put()) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // A missing value and a key that fails to open both give none, which installation_dir treats
  // like an absent source.
  std::optional<std::wstring> value = tracecore::registry::read_string(key.get(), kBinDirValue);
  if (!value) return std::nullopt;
  return platform::wide_to_utf16(*value);
}

installation_sources_t read_installation_sources() {
  installation_sources_t sources;
  sources.product_bin_dir = read_bin_dir(kProductKey);
  sources.applications_bin_dir = read_bin_dir(kApplicationsKey);
  // An absent variable leaves program_files unset; a present but empty one is kept here and
  // rejected later by installation_dir.
  if (auto program_files = platform::get_env("ProgramFiles"))
    sources.program_files = platform::utf8_to_utf16(*program_files);
  return sources;
}

std::u16string read_installation_dir() { return installation_dir(read_installation_sources()); }

}  // namespace agent_settings
