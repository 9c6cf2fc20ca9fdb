#include "include_extension/windows/AgentWindow_win32.h"

#include <atomic>

#include "tracecore/levels.h"
#include "tracecore/trace.h"

namespace qvext::windows {
namespace {
std::atomic<bool> g_missing_reported{false};
}

HWND find_agent_window() {
  ::SetLastError(ERROR_SUCCESS);
  HWND agent = ::FindWindowExW(nullptr, nullptr, kAgentWindowName, kAgentWindowName);
  if (agent) return agent;
  DWORD error = ::GetLastError();
  // No window and no other complaint means the Agent simply is not running.
  if (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND) {
    if (!g_missing_reported.exchange(true)) {
      QV_TRACE_ERROR("QVAgent not running", tracecore::status_from_last_error(ERROR_FILE_NOT_FOUND));
    } else {
      QV_TRACE(QV_LEVEL(04) "QVAgent not running");
    }
  } else {
    QV_TRACE_ERROR("No access to QvAgent", tracecore::status_from_last_error(error));
  }
  return nullptr;
}

}  // namespace qvext::windows
