// The Agent's window: a top-level window whose class and title are both
// "Corvantis Pro Agent". The component counts the Agent as running while it exists.
#pragma once

#include <windows.h>

namespace qvext::windows {

inline constexpr wchar_t kAgentWindowName[] = L"Corvantis Pro Agent";

// The Agent's window or null. A missing window is traced as the error "QVAgent not running"
// the first time in the process and as an ordinary line afterwards; a failed lookup for any
// other reason as the error "No access to QvAgent".
HWND find_agent_window();

}  // namespace qvext::windows
