// The module's registration record and the factory constructor it names. The DLL exports
// NSGetModule over them; tests reach them directly too.
#pragma once

#include "include_extension/ExtensionImpl.h"
#include "xpcom/nsModule.h"

namespace qvagentclient {

// One component: "qvffcli", its class ID, its contract ID and construct().
extern const nsModuleInfo kModuleInfo;

// What the component's CExtensionImpl is built with in the browser: the channel to the Agent
// and the window system, recognition over the Agent's lookup table with the process's
// don't-prompt list and product settings, the dialogs, the feedback icon and the quick-link file
// (collaborators.cpp).
qvext::window_seams_t component_seams();

// Creates a CExtensionImpl and hands out its `iid` view. Aggregation is refused; an object
// that does not answer `iid` is destroyed at once.
nsresult construct(nsISupports* outer, const nsIID& iid, void** result) noexcept;

}  // namespace qvagentclient

// The module entry the host calls after loading the library.
extern "C" nsresult NSGetModule(nsIComponentManager* manager, nsIFile* location, nsIModule** result);
