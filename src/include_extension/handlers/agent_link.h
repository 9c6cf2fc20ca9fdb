// The Agent link of one browser window as the component's collaborators see it: the message
// window (message_window_t) whose procedure runs the handler slots of request_handlers_t, and
// the feedback display, which asks the Agent about enrolled fingers on every show.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "agent/protocol/window_system.h"
#include "include_extension/extension_services.h"
#include "manifest/model.h"
#include "xpcom/nsISupports.h"

namespace qvext::handlers {

// Sets services.message_window to the real message window over `windows` and the services'
// channel, and wraps services.feedback so that each show first refreshes the enrolled-fingers
// flag. Fills every other null member with its default first.
void install_agent_link(extension_services_t& services, std::shared_ptr<ffagent_window::window_system_t> windows);

// Starts a fill-in request (block code 1) for the document with the manifest and profile
// index, through the handlers of the message window that install_agent_link put into
// `services`; false when that window does not exist (no Agent) or the request did not go out.
using fillin_starter_t = std::function<bool(nsISupports* document, const manifests::manifest&, std::int32_t)>;
fillin_starter_t fillin_starter(const extension_services_t& services);

}  // namespace qvext::handlers
