// qvoset: reads and sets the product settings of the development installation from scripts,
// in the same store as QvoSet.dll.
#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/utf.h"
#include "settings_store_win32.h"

namespace {

// The statuses of every program of the project: a setting that is not set is a failure (1),
// told apart from others by its message.
constexpr int kExitOk = 0;
// Both a setting that is not set and a failed store call exit with 1; only the message tells them
// apart.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Converts the text to UTF-8 and writes the bytes, then a newline, to standard output.
void print_line(const std::wstring& text) {
  std::string utf8 = platform::wide_to_utf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fputc('\n', stdout);
}

int usage() {
  std::fputs(
      "usage: qvoset get NAME          print the setting's value (status 1 when it is not set)\n"
      "       qvoset set NAME VALUE    set it\n"
      "       qvoset unset NAME        remove it (status 1 when it was not set)\n"
      "       qvoset list              print every setting as NAME=VALUE\n"
      "       qvoset clear             remove every setting\n"
      "       qvoset where             print the registry key that holds them\n",
      stderr);
  return kExitUsage;
}

// ERROR_FILE_NOT_FOUND from the store is reported as "is not set". Any other HRESULT is printed as
// eight hex digits. Both cases return status 1.
int fail(const char* what, const std::wstring& name, HRESULT hr) {
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
    std::fprintf(stderr, "qvoset: %s: '%s' is not set\n", what, platform::wide_to_utf8(name).c_str());
    return kExitFailure;
  }
  std::fprintf(stderr, "qvoset: %s '%s' failed: 0x%08lX\n", what, platform::wide_to_utf8(name).c_str(),
               static_cast<unsigned long>(hr));
  return kExitFailure;
}

}  // namespace

// Each command needs an exact number of arguments. A known command with the wrong count, an
// unknown command, or no command at all prints the usage and returns 2.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::wstring& command = args[0];
  if (command == L"get" && args.size() == 2) {
    std::wstring value;
    HRESULT hr = qvoset::read_setting(args[1], value);
    if (FAILED(hr)) return fail("get", args[1], hr);
    print_line(value);
    return kExitOk;
  }
  if (command == L"set" && args.size() == 3) {
    HRESULT hr = qvoset::write_setting(args[1], args[2]);
    return FAILED(hr) ? fail("set", args[1], hr) : kExitOk;
  }
  if (command == L"unset" && args.size() == 2) {
    HRESULT hr = qvoset::remove_setting(args[1]);
    return FAILED(hr) ? fail("unset", args[1], hr) : kExitOk;
  }
  if (command == L"list" && args.size() == 1) {
    std::vector<std::pair<std::wstring, std::wstring>> settings;
    HRESULT hr = qvoset::list_settings(settings);
    // list and clear work on the whole key, so a failure names the key instead of a setting.
    if (FAILED(hr)) return fail("list", qvoset::kSettingsKeyFull, hr);
    for (const auto& [name, value] : settings) print_line(name + L"=" + value);
    return kExitOk;
  }
  if (command == L"clear" && args.size() == 1) {
    HRESULT hr = qvoset::remove_all_settings();
    return FAILED(hr) ? fail("clear", qvoset::kSettingsKeyFull, hr) : kExitOk;
  }
  if (command == L"where" && args.size() == 1) {
    // Prints the key's name without reading the store.
    print_line(qvoset::kSettingsKeyFull);
    return kExitOk;
  }
  return usage();
}
