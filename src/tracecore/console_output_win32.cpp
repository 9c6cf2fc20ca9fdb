/*
 * Opens the console output and keeps it alive: it attaches to the process's console or allocates
 * one, writes each line into its own screen buffer with a colour attribute, and installs a control
 * handler that beeps and decides for each console event whether the process survives. open() sets
 * up these pieces in turn and the destructor takes them down in reverse order.
 */
#include "tracecore/console_output_win32.h"

#include <cwchar>
#include <vector>

#include "platform/utf.h"
#include "tracecore/ide_output.h"

namespace tracecore {

namespace {

// The system calls this on a thread of its own for each console event; returning TRUE marks the
// event handled, so it is not passed to the next handler.
BOOL WINAPI ctrl_handler(DWORD type) {
  console_ctrl_reaction_t r = console_ctrl_reaction(type);
  // A frequency of 0, which the default case gives for unknown events, means no beep.
  if (r.frequency) ::Beep(r.frequency, r.milliseconds);
  return r.swallowed ? TRUE : FALSE;
}

}  // namespace

console_ctrl_reaction_t console_ctrl_reaction(DWORD type) noexcept {
  // Only Ctrl+C and closing the console are swallowed; break, logoff and shutdown go on to the
  // next handler.
  switch (type) {
    case CTRL_C_EVENT: return {750, 300, true};
    case CTRL_BREAK_EVENT: return {900, 200, false};
    case CTRL_CLOSE_EVENT: return {600, 200, true};
    case CTRL_LOGOFF_EVENT: return {1000, 200, false};
    case CTRL_SHUTDOWN_EVENT: return {750, 500, false};
    default: return {};
  }
}

bool outputstorageconsole_t::open() {
  auto open_conout = [] {
    return platform::win32::unique_file(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                      OPEN_EXISTING, 0, nullptr));
  };
  out_ = open_conout();
  // CONOUT$ opens only when the process has a console; otherwise one is allocated and the open
  // retried.
  if (!out_) {
    // AllocConsole fails while a console is attached, so the process detaches and tries once more.
    if (!::AllocConsole()) {
      ::FreeConsole();
      if (!::AllocConsole()) return false;
    }
    // Recorded so the destructor frees only a console this output allocated.
    allocated_ = true;
    out_ = open_conout();
  }
  screen_.reset(::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            CONSOLE_TEXTMODE_BUFFER, nullptr));
  // Without a screen buffer of its own, screen() falls back to CONOUT$.
  if (screen_) {
    ::SetConsoleScreenBufferSize(screen_.get(), COORD{columns, lines});
    ::SetConsoleActiveScreenBuffer(screen_.get());
  }
  if (!screen_ && !out_) return false;

  std::vector<wchar_t> old(1024, L'\0');
  DWORD n = ::GetConsoleTitleW(old.data(), DWORD(old.size()));
  // n is the old title's length, 0 when it has none; 64 extra characters leave room for the
  // prefix, and if swprintf still runs out it returns a negative value and the title is left
  // unchanged.
  std::wstring title(64 + n, L'\0');
  int len = std::swprintf(title.data(), title.size(), L"DBG [PID:%04X]: %ls",
                          unsigned(::GetCurrentProcessId()), n ? old.data() : L"");
  if (len > 0) {
    title.resize(std::size_t(len));
    ::SetConsoleTitleW(title.c_str());
  }
  handler_ = ::SetConsoleCtrlHandler(ctrl_handler, TRUE) != FALSE;
  return true;
}

void outputstorageconsole_t::emit(std::string_view line, int colour) {
  HANDLE h = screen();
  std::wstring wide = platform::utf8_to_wide(line);
  ::SetConsoleTextAttribute(h, WORD(colour));
  DWORD written = 0;
  if (!::WriteConsoleW(h, wide.data(), DWORD(wide.size()), &written, nullptr)) {
    // Not a console buffer after all (redirected): write the text as UTF-8.
    ::WriteFile(h, line.data(), DWORD(line.size()), &written, nullptr);
  }
  ::SetConsoleTextAttribute(h, WORD(colour_default));
}

std::string outputstorageconsole_t::status_text(std::uint32_t status) {
  return system_status_text(status);
}

outputstorageconsole_t::~outputstorageconsole_t() {
  if (handler_) ::SetConsoleCtrlHandler(ctrl_handler, FALSE);
  // The original buffer is made active again before ours is closed, and the console is freed last.
  if (screen_ && out_) ::SetConsoleActiveScreenBuffer(out_.get());
  screen_.reset();
  out_.reset();
  if (allocated_) ::FreeConsole();
}

}  // namespace tracecore
