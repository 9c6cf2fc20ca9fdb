#include "include_extension/windows/AgentWindow_win32.h"

#include "agent/channel/channel_win32.h"

namespace qvext::windows {

// The channel owns the lookup, so that the "first time" of its not-running trace is one for
// the whole process, whichever caller looks first.
HWND find_agent_window() { return agent_channel::win32::find_agent_window(); }

}  // namespace qvext::windows
