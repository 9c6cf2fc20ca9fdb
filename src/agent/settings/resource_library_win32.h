// The product's resource library: the feedback images, the balloon strings, the icon menu and
// the dialogs come from it. Named by the value "DLLPath" under a branding key in
// HKEY_LOCAL_MACHINE and loaded as a data file (its code never runs in the browser).
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32_raii.h"

namespace agent_settings {

inline constexpr wchar_t kDefaultBrandingKey[] = L"SOFTWARE\\Corvantis\\Branding\\Common";
inline constexpr wchar_t kDllPathValue[] = L"DLLPath";
// A host program may name a branding key of its own in this string resource.
inline constexpr UINT kBrandingKeyStringId = 900;
// A "DLLPath" longer than this is not used.
inline constexpr std::size_t kMaxDllPathLength = 260;

// String resource 900 of `host` when it has one, else kDefaultBrandingKey.
std::wstring branding_key_path(HMODULE host);

// Finds and loads the resource library named under the branding key of `host` (trace scope
// "CBranding::LoadResourceDLL"); empty after tracing why when there is none. A REG_EXPAND_SZ
// path is expanded.
platform::win32::unique_module load_resource_library(HMODULE host) noexcept;

// The process's resource library, for the host executable: loaded on the first call and kept
// for the life of the process; null when there is none (a later call does not try again).
HMODULE resource_library() noexcept;

}  // namespace agent_settings
