// What the module does once per process when it is attached, before any component exists,
// and undoes when it is unloaded.
#pragma once

#include <windows.h>

#include <filesystem>
#include <vector>

namespace qvagentclient {

// The private dialog class: a copy of the system dialog class "#32770".
inline constexpr wchar_t kDialogClassName[] = L"QV_ZEK_MS_DIALOG";
// The language resource module that holds the dialog templates and strings, in a folder named
// after the language (decimal language ID) beside the component.
inline constexpr wchar_t kLanguageModuleName[] = L"MozillaQVAgentClientLang.dll";
inline constexpr LANGID kFallbackLanguage = 1033;  // US English

// On attach: registers the dialog class under the language resource module on systems before
// Windows Vista (located for the user's default interface language, falling back to US
// English), under `instance` otherwise. Under the loader lock: only cheap, local work.
void on_process_attach(HINSTANCE instance) noexcept;
// On unload by FreeLibrary: unregisters the class and frees the language module, so that the
// library can be loaded again in the same process.
void on_process_detach(bool process_ending) noexcept;

// The instance the dialog class was registered under (null when registration failed).
HINSTANCE dialog_class_instance() noexcept;
// The language module, or null (Windows Vista and later, or none found).
HMODULE language_module() noexcept;

// Where the language module is looked for, in order: the user's language, then US English
// (once when they are the same).
std::vector<std::filesystem::path> language_module_candidates(const std::filesystem::path& module_dir,
                                                               LANGID user_language);
// Registers kDialogClassName as a copy of "#32770" under `instance`; false when it fails.
bool register_dialog_class(HINSTANCE instance) noexcept;
// Whether the system is older than Windows Vista.
bool before_vista() noexcept;

}  // namespace qvagentclient
