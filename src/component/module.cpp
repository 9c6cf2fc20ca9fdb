/*
 * Publishes the one component to the host's generic module and builds its object. NSGetModule
 * wraps kModuleInfo, whose single entry names construct. construct builds a CExtensionImpl from
 * component_seams() and hands out the requested interface.
 */
#include "component/module.h"

#include <new>
#include <utility>

#include "xpcom/IQVAgentClient.h"
#include "include_extension/ExtensionImpl.h"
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

// The count 1 matches the single entry in kComponents.
const nsModuleInfo kModuleInfo = {NS_MODULEINFO_VERSION, kModuleName, kComponents, 1, nullptr, nullptr};

nsresult construct(nsISupports* outer, const nsIID& iid, void** result) noexcept {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  if (outer) return NS_ERROR_NO_AGGREGATION;
  CExtensionImpl* object = nullptr;
  // An exception while building is caught by the guard and reported as out of memory.
  bool built = tracecore::guarded([&] { object = new CExtensionImpl(component_seams()); });
  if (!built || !object) return NS_ERROR_OUT_OF_MEMORY;
  // The reference taken here keeps the object alive through QueryInterface; the Release after it
  // leaves only the reference QueryInterface added, or none when it failed.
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
