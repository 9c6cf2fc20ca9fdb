// The module's registration record and the factory constructor it names. The DLL exports
// NSGetModule over them; tests reach them directly too.
#pragma once

#include "include_extension/ExtensionImpl.h"
#include "xpcom/nsModule.h"

namespace qvagentclient {

// One component: "qvffcli", its class ID, its contract ID and construct().
extern const nsModuleInfo kModuleInfo;

// What the component's CExtensionImpl is built with in the browser: the channel to the Agent
// and the message window, recognition over the Agent's lookup table with the don't-prompt list
// and the product settings, and the feedback icon (collaborators.cpp).
CExtensionImpl::options_t component_options();

// Creates a CExtensionImpl and hands out its `iid` view. Aggregation is refused; an object
// that does not answer `iid` is destroyed at once.
nsresult construct(nsISupports* outer, const nsIID& iid, void** result) noexcept;

}  // namespace qvagentclient

// The module entry the host calls after loading the library.
extern "C" nsresult NSGetModule(nsIComponentManager* manager, nsIFile* location, nsIModule** result);
