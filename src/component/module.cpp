#include "component/module.h"

#include <new>
#include <utility>

#include "agent/channel/channel_win32.h"
#include "agent/protocol/window_system_win32.h"
#include "agent/settings/library_settings_win32.h"
#include "component/IQVAgentClient.h"
#include "include_extension/ExtensionImpl.h"
#include "include_extension/handlers/agent_link.h"
#include "tracecore/guard.h"

namespace qvagentclient {
namespace {

const nsModuleComponentInfo kComponents[] = {{
    kDescription,
    kClassID,
    kContractID,
    &construct,
    nullptr,  // registration
    nullptr,  // unregistration
    nullptr,  // factory destructor
    nullptr,  // interface list
    nullptr,  // language helper
    nullptr,  // class info
    0,        // flags
}};

}  // namespace

const nsModuleInfo kModuleInfo = {NS_MODULEINFO_VERSION, kModuleName, kComponents, 1, nullptr, nullptr};

nsresult construct(nsISupports* outer, const nsIID& iid, void** result) noexcept {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  if (outer) return NS_ERROR_NO_AGGREGATION;
  CExtensionImpl* object = nullptr;
  bool built = tracecore::guarded([&] {
    CExtensionImpl::options_t options;
    options.services.channel = agent_channel::make_win32_channel();
    options.services.product_flags = [] { return agent_settings::process_product_flags(); };
    qvext::handlers::install_agent_link(options.services, ffagent_window::make_win32_window_system());
    object = new CExtensionImpl(std::move(options));
  });
  if (!built || !object) return NS_ERROR_OUT_OF_MEMORY;
  object->AddRef();
  nsresult rv = object->QueryInterface(iid, result);
  object->Release();
  return rv;
}

}  // namespace qvagentclient

extern "C" nsresult NSGetModule(nsIComponentManager*, nsIFile*, nsIModule** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  return NS_NewGenericModule2(&qvagentclient::kModuleInfo, result);
}
