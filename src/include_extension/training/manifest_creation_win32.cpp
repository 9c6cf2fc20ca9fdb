/*
 * Gathers what manifest creation needs from the system for a given browser window: the caption and
 * class, the executable path, the command line, and the system's GUID and clock services. Each
 * small reader wraps one system call and yields an empty string on failure.
 * creation_inputs_for_window calls the readers in turn and reads the ProgramFiles folder once, so
 * both paths get the same substitution.
 */
#include "include_extension/training/manifest_creation_win32.h"

#include <windows.h>

#include <cwchar>
#include <string>

#include "platform/utf.h"

namespace qvext::training {

namespace {

// Window class names are at most 256 characters; the buffer holds 260 as the system's own do.
constexpr int kClassNameChars = 260;
// Executable paths are read and made long within this many characters.
constexpr DWORD kPathChars = 520;

// On Windows wchar_t holds 16-bit UTF-16 code units, so they are reused as char16_t without
// conversion.
std::u16string to_u16(const wchar_t* text, std::size_t length) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

std::u16string class_name(HWND window) {
  wchar_t buffer[kClassNameChars] = {};
  const int length = ::GetClassNameW(window, buffer, kClassNameChars);
  return length > 0 ? to_u16(buffer, std::size_t(length)) : std::u16string();
}

std::u16string window_text(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring buffer(std::size_t(length) + 1, L'\0');
  // The length is only an upper bound, so just the count actually copied is kept; a copy of
  // nothing gives an empty string.
  const int copied = ::GetWindowTextW(window, buffer.data(), length + 1);
  return copied > 0 ? to_u16(buffer.data(), std::size_t(copied)) : std::u16string();
}

HWND top_level_ancestor(HWND window) {
  // Stops at the first window without the child style, at a window with no parent, or once the
  // handle is no longer a window; a top-level window passed in is returned unchanged.
  while (::IsWindow(window) && (::GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0) {
    HWND parent = ::GetParent(window);
    if (!parent) break;
    window = parent;
  }
  return window;
}

std::u16string program_files() {
  const DWORD needed = ::GetEnvironmentVariableW(L"ProgramFiles", nullptr, 0);
  if (needed == 0) return {};
  std::wstring value(needed, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(L"ProgramFiles", value.data(), needed);
  // The first call's size includes the terminator and the second call's length does not, so a
  // length not below that size means the value grew in between and it is dropped.
  return length > 0 && length < needed ? to_u16(value.data(), length) : std::u16string();
}

std::u16string executable_path() {
  wchar_t path[kPathChars] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, kPathChars);
  // A length equal to the buffer size means the path was cut, and a cut path is treated as none.
  if (length == 0 || length >= kPathChars) return {};
  wchar_t long_path[kPathChars] = {};
  const DWORD long_length = ::GetLongPathNameW(path, long_path, kPathChars);
  // When the long form cannot be had or does not fit, the path as the loader reported it is kept.
  if (long_length == 0 || long_length >= kPathChars) return to_u16(path, length);
  return to_u16(long_path, long_length);
}

std::u16string command_line() {
  const wchar_t* line = ::GetCommandLineW();
  return line ? to_u16(line, std::wcslen(line)) : std::u16string();
}

std::string with_program_files(const std::u16string& text, const std::u16string& folder) {
  return platform::utf16_to_utf8(substitute_program_files(text, folder));
}

}  // namespace

creation_inputs_t creation_inputs_for_window(std::uintptr_t browser_window) {
  HWND window = reinterpret_cast<HWND>(browser_window);
  HWND top = top_level_ancestor(window);
  creation_inputs_t inputs;
  inputs.caption = caption_from_title(window_text(top), class_name(top));
  inputs.window_class = class_name(window);
  const std::u16string folder = program_files();
  inputs.process_name = with_program_files(executable_path(), folder);
  inputs.command_line = with_program_files(command_line(), folder);
  use_system_services(inputs);
  return inputs;
}

}  // namespace qvext::training
