// Runs the development Agent in a process of its own for the Windows tests, and reads its
// JSON-lines log. The Agent's names are machine-wide: tests that use it take the
// "agent_window" resource lock.
//
//   qvtest::dev_agent_t agent({"--version", "0x4400"});
//   ASSERT_TRUE(agent.started()) << agent.problem();
//   ... talk to agent.window() ...
//   auto entries = agent.entries("transfer");
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/storage/in_mem_storage.h"
#include "platform/utf.h"
#include "platform/win32_raii.h"
#include "testing/windows_path.h"

namespace qvtest {

inline std::wstring quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

// Starts a program with a command line; the process handle, or null.
inline platform::win32::unique_handle start_program(std::wstring command, DWORD* pid = nullptr) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return {};
  platform::win32::unique_handle thread(pi.hThread);
  if (pid) *pid = pi.dwProcessId;
  return platform::win32::unique_handle(pi.hProcess);
}

// The size the system reports for a mapping created with `size` bytes, as the development Agent
// logs a payload's size: exact where the system keeps it, rounded up to whole pages where it
// keeps only that (Wine).
inline std::size_t reported_mapping_size(std::size_t size) {
  using query_section_fn = LONG(NTAPI*)(HANDLE, int, void*, SIZE_T, SIZE_T*);
  struct section_basic_information_t {
    void* base;
    ULONG attributes;
    LARGE_INTEGER size;
  } info{};
  static const auto query = reinterpret_cast<query_section_fn>(
      reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySection")));
  platform::win32::unique_handle mapping(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                              static_cast<DWORD>(size), nullptr));
  if (mapping && query && query(mapping.get(), 0, &info, sizeof info, nullptr) >= 0 && info.size.QuadPart > 0)
    return static_cast<std::size_t>(info.size.QuadPart);
  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  return (size + system.dwPageSize - 1) / system.dwPageSize * system.dwPageSize;
}

inline HWND find_agent_window_quietly() {
  return ::FindWindowExW(nullptr, nullptr, L"Corvantis Pro Agent", L"Corvantis Pro Agent");
}

inline std::vector<std::uint8_t> serialized(const serialization::StorageNamed::InMemStorageSpace::CInMemStorage& st) {
  serialization::StorageNamed::InMemStorageSpace::CInMemStorage::block_t block;
  const std::size_t n = st.serialize(block);
  return {block.bytes().begin(), block.bytes().begin() + static_cast<std::ptrdiff_t>(n)};
}

// A message-only window of the test thread that collects the notices the Agent posts to it.
class reply_window_t {
 public:
  reply_window_t() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QvChannelTestReply";
    ::RegisterClassW(&wc);
    window_.reset(::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                    nullptr));
  }
  HWND get() const { return window_.get(); }
  struct posted_t {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
  };
  // The next message posted to the window, whatever it is, or nothing after `ms`.
  std::optional<posted_t> next_posted(int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 5) {
      MSG msg;
      if (::PeekMessageW(&msg, window_.get(), 0, 0, PM_REMOVE)) return posted_t{msg.message, msg.wParam, msg.lParam};
      ::Sleep(5);
    }
    return std::nullopt;
  }
  // The wParam of the next "WM_QV_AGENT_REQUEST" posted to the window, or -1 after `ms`.
  int next_notice(int ms = 10000) {
    const UINT request = ::RegisterWindowMessageW(L"WM_QV_AGENT_REQUEST");
    for (int waited = 0; waited < ms; waited += 5) {
      MSG msg;
      while (::PeekMessageW(&msg, window_.get(), 0, 0, PM_REMOVE))
        if (msg.message == request) return static_cast<int>(msg.wParam);
      ::Sleep(5);
    }
    return -1;
  }

 private:
  platform::win32::unique_window window_;
};

class dev_agent_t {
 public:
  // `program`: the dev-agent.exe to run (a copy in an installation directory, say).
  explicit dev_agent_t(const std::vector<std::string>& args = {}, const std::string& program = QV_DEV_AGENT_PATH) {
    static int runs = 0;
    log_path_ = std::string(QV_BINARY_DIR) + "/tests/dev_agent_log_" + std::to_string(::GetCurrentProcessId()) + "_" +
                std::to_string(++runs) + ".jsonl";
    std::filesystem::remove(log_path_);
    if (find_agent_window_quietly()) {
      problem_ = "an Agent window exists before the start";
      return;
    }
    std::wstring command = quoted(windows_path(program.c_str())) + L" --log " + quoted(windows_path(log_path_.c_str()));
    for (const auto& a : args) command += L" " + quoted(platform::utf8_to_wide(a));
    process_ = start_program(command, &pid_);
    if (!process_) {
      problem_ = "CreateProcess failed";
      return;
    }
    for (int waited = 0; waited < 20000; waited += 10) {
      window_ = find_agent_window_quietly();
      if (window_) return;
      if (::WaitForSingleObject(process_.get(), 10) == WAIT_OBJECT_0) {
        DWORD code = 0;
        ::GetExitCodeProcess(process_.get(), &code);
        problem_ = "dev-agent ended with " + std::to_string(code) + " before its window appeared";
        return;
      }
    }
    problem_ = "no Agent window after 20 s";
  }
  ~dev_agent_t() {
    stop();
    std::error_code ignored;
    std::filesystem::remove(log_path_, ignored);
  }
  dev_agent_t(const dev_agent_t&) = delete;
  dev_agent_t& operator=(const dev_agent_t&) = delete;

  bool started() const { return window_ != nullptr; }
  const std::string& problem() const { return problem_; }
  HWND window() const { return window_; }
  DWORD pid() const { return pid_; }
  HANDLE process() const { return process_.get(); }

  // Closes the Agent window and waits for the process; kills it when it does not end.
  // Returns the exit code.
  DWORD stop() {
    if (!process_) return 0;
    if (::WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) {
      if (window_ && ::IsWindow(window_)) ::PostMessageW(window_, WM_CLOSE, 0, 0);
      if (::WaitForSingleObject(process_.get(), 5000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process_.get(), 99);
        ::WaitForSingleObject(process_.get(), 5000);
      }
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_.get(), &code);
    process_.reset();
    return code;
  }

  // Every log entry so far, or those whose "event" is `event`.
  std::vector<nlohmann::json> entries(const std::string& event = {}) const {
    std::vector<nlohmann::json> out;
    std::ifstream in(log_path_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line.back() != '}') continue;  // a line still being written
      auto j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_discarded()) continue;
      if (event.empty() || j.value("event", "") == event) out.push_back(std::move(j));
    }
    return out;
  }

  // Waits until the log holds at least `count` entries of `event` (up to `ms`).
  std::vector<nlohmann::json> wait_for(const std::string& event, std::size_t count, int ms = 10000) const {
    auto out = entries(event);
    for (int waited = 0; out.size() < count && waited < ms; waited += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      out = entries(event);
    }
    return out;
  }

 private:
  std::string log_path_;
  std::string problem_;
  platform::win32::unique_handle process_;
  DWORD pid_ = 0;
  HWND window_ = nullptr;
};

}  // namespace qvtest
