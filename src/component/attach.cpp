/*
 * Registers a private copy of the system dialog class once per process. On systems older than
 * Windows Vista it first loads the language resource module as a data file and registers the class
 * under that module's instance; otherwise it uses the component's own instance. on_process_attach
 * fills the two globals below, the accessors read them, and on_process_detach unregisters the
 * class before it frees the module that the class may belong to.
 */
#include "component/attach.h"

#include <string>

#include "platform/win32_raii.h"

namespace qvagentclient {
namespace {

// Null when registration failed and after detach; on_process_detach unregisters only when this is
// set.
HINSTANCE g_class_instance = nullptr;
platform::win32::unique_module g_language_module;

std::filesystem::path module_dir(HINSTANCE instance) {
  wchar_t path[MAX_PATH];
  DWORD n = ::GetModuleFileNameW(instance, path, MAX_PATH);
  // A result of MAX_PATH means the name was truncated, so it is rejected; the empty path makes
  // load_language_module find nothing.
  if (n == 0 || n >= MAX_PATH) return {};
  return std::filesystem::path(std::wstring(path, n)).parent_path();
}

// The satellite for the user's language or US English; none when neither is installed.
HMODULE load_language_module(HINSTANCE instance) {
  std::filesystem::path dir = module_dir(instance);
  if (dir.empty()) return nullptr;
  // Tried in order and the first that loads wins; for user language 1031 that is dir\1031\<name>,
  // then dir\1033\<name>.
  for (const auto& candidate : language_module_candidates(dir, ::GetUserDefaultUILanguage())) {
    // As a data file the library's resources are mapped but none of its code runs, which keeps
    // this fit for the loader lock.
    HMODULE module = ::LoadLibraryExW(candidate.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module) return module;
  }
  return nullptr;
}

}  // namespace

std::vector<std::filesystem::path> language_module_candidates(const std::filesystem::path& module_dir,
                                                               LANGID user_language) {
  std::vector<std::filesystem::path> candidates;
  candidates.push_back(module_dir / std::to_wstring(user_language) / kLanguageModuleName);
  if (user_language != kFallbackLanguage)
    candidates.push_back(module_dir / std::to_wstring(kFallbackLanguage) / kLanguageModuleName);
  return candidates;
}

bool before_vista() noexcept {
  OSVERSIONINFOEXW wanted{};
  wanted.dwOSVersionInfoSize = sizeof wanted;
  wanted.dwMajorVersion = 6;
  // The condition is major version >= 6, so a failed check means an older system.
  DWORDLONG condition = ::VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
  return !::VerifyVersionInfoW(&wanted, VER_MAJORVERSION, condition);
}

bool register_dialog_class(HINSTANCE instance) noexcept {
  WNDCLASSW dialog{};
  if (!::GetClassInfoW(nullptr, L"#32770", &dialog)) return false;
  dialog.hInstance = instance;
  dialog.lpszClassName = kDialogClassName;
  // A class already registered under this instance also counts as success.
  return ::RegisterClassW(&dialog) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void on_process_attach(HINSTANCE instance) noexcept {
  HINSTANCE class_instance = instance;
  if (before_vista()) {
    g_language_module.reset(load_language_module(instance));
    if (g_language_module) class_instance = g_language_module.get();
  }
  g_class_instance = register_dialog_class(class_instance) ? class_instance : nullptr;
}

void on_process_detach(bool process_ending) noexcept {
  if (process_ending) return;  // the system takes everything back; other threads are gone
  // The class is unregistered before the module reset below frees the instance it may be
  // registered under.
  if (g_class_instance) ::UnregisterClassW(kDialogClassName, g_class_instance);
  g_class_instance = nullptr;
  g_language_module.reset();
}

HINSTANCE dialog_class_instance() noexcept { return g_class_instance; }
HMODULE language_module() noexcept { return g_language_module.get(); }

}  // namespace qvagentclient
