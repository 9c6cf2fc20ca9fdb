// The windowing system of the message window on Win32: the class "QV_LocalAgentFF" with its
// procedure, the message-only window, window properties and the protocol's registered
// messages (registered once per process).
#pragma once

#include <memory>

#include "agent/protocol/window_system.h"

namespace ffagent_window {

std::shared_ptr<window_system_t> make_win32_window_system();

}  // namespace ffagent_window
