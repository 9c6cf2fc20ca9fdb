// Sets the event that ends keepalive.exe.
#include <windows.h>

#include "platform/win32_raii.h"

int wmain() {
  platform::win32::unique_handle stop(::OpenEventW(EVENT_MODIFY_STATE, FALSE, L"QV_KEEPALIVE_STOP"));
  if (!stop) return 1;
  return ::SetEvent(stop.get()) ? 0 : 1;
}
