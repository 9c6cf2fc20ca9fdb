// Keeps Wine's desktop alive for the length of a test run. Wine closes the desktop about a
// second after the last process with a window ends, and the next windowed process pays for
// opening it again; one hidden window held by this process avoids that.
//
//   keepalive.exe [SECONDS]   ends after SECONDS (default 3600) or when the event
//                             "QV_KEEPALIVE_STOP" is set.
#include <windows.h>

#include <cwchar>

#include "platform/win32_raii.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR command_line, int) {
  DWORD seconds = 3600;
  if (command_line && *command_line) {
    long v = std::wcstol(command_line, nullptr, 10);
    if (v > 0) seconds = static_cast<DWORD>(v);
  }
  platform::win32::unique_handle stop(::CreateEventW(nullptr, TRUE, FALSE, L"QV_KEEPALIVE_STOP"));
  if (!stop) return 1;
  WNDCLASSW wc{};
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = L"QV_KeepAlive";
  ::RegisterClassW(&wc);
  platform::win32::unique_window window(::CreateWindowExW(
      0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr));
  DWORD deadline = ::GetTickCount() + seconds * 1000;
  for (;;) {
    DWORD now = ::GetTickCount();
    if (static_cast<LONG>(deadline - now) <= 0) break;
    HANDLE wait = stop.get();
    DWORD r = ::MsgWaitForMultipleObjects(1, &wait, FALSE, deadline - now, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) break;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
  }
  return 0;
}
