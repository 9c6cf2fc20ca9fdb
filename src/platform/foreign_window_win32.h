// Messages sent to windows of other programs that the component found by class and title (the
// Agent's window, its global avatar). Such a window may belong to a program that hangs, or to
// one that copies the names on purpose: the browser's thread waits for its answer at most
// kForeignSendTimeoutMs, and not at all once the window's thread has stopped taking messages
// (SMTO_ABORTIFHUNG). While it waits, messages sent to the browser's own windows are still
// delivered, as they are during a plain SendMessageW.
#pragma once

#include <windows.h>

#include <optional>

namespace platform::win32 {

// A window that answers at all answers within milliseconds; a second is a pause the user may
// notice, never a freeze, and after five seconds without taking messages the system counts the
// window as hung and the send gives up at once.
inline constexpr UINT kForeignSendTimeoutMs = 1000;

// The window's answer, or nothing when it did not answer in time (or is gone).
inline std::optional<LRESULT> send_to_foreign_window(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  if (!::SendMessageTimeoutW(window, message, wparam, lparam, SMTO_NORMAL | SMTO_ABORTIFHUNG, kForeignSendTimeoutMs,
                             &result))
    return std::nullopt;
  return static_cast<LRESULT>(result);
}

}  // namespace platform::win32
