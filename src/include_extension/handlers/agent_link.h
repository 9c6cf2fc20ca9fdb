// The Agent link of one browser window as the component's collaborators see it: the message
// window (message_window_t) whose procedure runs the handler slots of request_handlers_t, and
// the feedback display, which asks the Agent about enrolled fingers on every show.
#pragma once

#include <memory>

#include "agent/protocol/window_system.h"
#include "include_extension/extension_services.h"

namespace qvext::handlers {

// Sets services.message_window to the real message window over `windows` and the services'
// channel, and wraps services.feedback so that each show first refreshes the enrolled-fingers
// flag. Fills every other null member with its default first.
void install_agent_link(extension_services_t& services, std::shared_ptr<ffagent_window::window_system_t> windows);

}  // namespace qvext::handlers
