/*
 * Sends each finished trace line to the debugger as UTF-16, and supplies the system's message text
 * for a status as one line of UTF-8.
 */
#include "tracecore/ide_output.h"

#include <windows.h>

#include "platform/utf.h"
#include "platform/win32_raii.h"

namespace tracecore {

std::string system_status_text(std::uint32_t status) {
  wchar_t* buf = nullptr;
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, status, 0, reinterpret_cast<LPWSTR>(&buf), 0, nullptr);
  // Frees the buffer that the system allocated on every return, including the one after a failed
  // call.
  platform::win32::unique_local owner(buf);
  if (n == 0 || !buf) return {};
  std::wstring text;
  for (DWORD i = 0; i < n; ++i) {
    // Each run of line breaks becomes one space: "A\r\nB\r\n" gives "A B" once the trailing space
    // is trimmed below.
    if (buf[i] == L'\r' || buf[i] == L'\n') {
      if (!text.empty() && text.back() != L' ') text.push_back(L' ');
    } else {
      text.push_back(buf[i]);
    }
  }
  while (!text.empty() && text.back() == L' ') text.pop_back();
  return platform::wide_to_utf8(text);
}

void outputstorageide_t::emit(std::string_view line, int) {
  ::OutputDebugStringW(platform::utf8_to_wide(line).c_str());
}

std::string outputstorageide_t::status_text(std::uint32_t status) { return system_status_text(status); }

}  // namespace tracecore
