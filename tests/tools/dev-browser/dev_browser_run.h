// Runs the development browser in a process of its own with a scenario and collects what it
// prints, for the Windows tests that drive the component through it.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/utf.h"
#include "platform/win32_raii.h"
#include "testing/windows_path.h"

namespace qvtest {

// Called about every 20 ms while the program runs, with its process ID and what it has
// printed so far; returns true once it has done its part and needs no more calls.
using while_running_fn = std::function<bool(DWORD process_id, const std::string& output)>;

// Runs dev-browser with the DLL and the scenario (written to a file of this run's own, process
// and call in its name, removed afterwards). Returns the output without carriage returns; the
// program's exit code goes to exit_code (98: it was stopped after a minute).
inline std::string run_dev_browser(const std::string& scenario, DWORD& exit_code,
                                   const while_running_fn& while_running = nullptr) {
  static int calls = 0;
  const std::wstring scenario_path = windows_path(QV_BINARY_DIR "/tests/dev_browser_scenario_") +
                                     std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(++calls) +
                                     L".txt";
  {
    std::ofstream out(std::filesystem::path(scenario_path), std::ios::binary);
    out << scenario;
  }
  struct remove_file_t {
    const std::wstring& path;
    ~remove_file_t() { ::DeleteFileW(path.c_str()); }
  } remove_file{scenario_path};
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  platform::win32::unique_handle read_end, write_end;
  if (!::CreatePipe(read_end.put(), write_end.put(), &inherit, 0)) return "CreatePipe failed";
  ::SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
  std::wstring command = L"\"" + windows_path(QV_DEV_BROWSER_PATH) + L"\" --dll \"" + windows_path(QV_DLL_PATH) +
                         L"\" --scenario \"" + scenario_path + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = write_end.get();
  si.hStdError = write_end.get();
  si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
    return "CreateProcess failed";
  platform::win32::unique_handle process(pi.hProcess), thread(pi.hThread);
  write_end.reset();
  // Read while the program runs and stop when it has exited: a process that Wine starts on the
  // program's behalf (its desktop) may inherit the pipe and keep it open long after.
  std::string output;
  char buf[4096];
  bool caller_done = !while_running;
  for (int waited_ms = 0;; waited_ms += 20) {
    bool exited = ::WaitForSingleObject(process.get(), 20) == WAIT_OBJECT_0;
    DWORD available = 0;
    while (::PeekNamedPipe(read_end.get(), nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      DWORD n = 0;
      if (!::ReadFile(read_end.get(), buf, std::min<DWORD>(available, sizeof buf), &n, nullptr) || n == 0) break;
      output.append(buf, n);
    }
    if (exited) break;
    if (!caller_done) caller_done = while_running(pi.dwProcessId, output);
    if (waited_ms > 60000) {
      ::TerminateProcess(process.get(), 98);
      ::WaitForSingleObject(process.get(), 5000);
      break;
    }
  }
  ::GetExitCodeProcess(process.get(), &exit_code);
  std::string clean;
  for (char c : output)
    if (c != '\r') clean += c;
  return clean;
}

struct browser_window_search_t {
  DWORD process_id;
  HWND found = nullptr;
};

inline BOOL CALLBACK find_browser_window(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<browser_window_search_t*>(param);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  wchar_t cls[64] = {};
  ::GetClassNameW(window, cls, 64);
  if (owner == search->process_id && std::wstring(cls) == L"MozillaUIWindowClass") {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The browser window as the program printed it ("windows top=HEX"), or null. Unlike a search
// while the program runs, this cannot miss a window that lived only between two looks.
inline HWND browser_window_printed(const std::string& output) {
  const std::string mark = "windows top=";
  const std::size_t at = output.find(mark);
  if (at == std::string::npos) return nullptr;
  const std::uint64_t value = std::strtoull(output.c_str() + at + mark.size(), nullptr, 16);
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
}

// The top-level window of class "MozillaUIWindowClass" that belongs to the process, or null.
inline HWND browser_window_of(DWORD process_id) {
  browser_window_search_t search{process_id};
  ::EnumWindows(&find_browser_window, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace qvtest
