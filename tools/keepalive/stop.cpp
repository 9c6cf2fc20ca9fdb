// Sets the event that ends keepalive.exe.
#include <windows.h>

int wmain() {
  HANDLE stop = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, L"QV_KEEPALIVE_STOP");
  if (!stop) return 1;
  ::SetEvent(stop);
  ::CloseHandle(stop);
  return 0;
}
