// What a component library hands the host from its module entry: class objects (factories)
// by class identifier, registration, and whether it may be unloaded.
#pragma once

#include "xpcom/nsIComponentManager.h"
#include "xpcom/nsISupports.h"

class nsIModule : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{7392D032-5371-11D3-994E-00805FD26FEE}");

  NS_IMETHOD GetClassObject(nsIComponentManager* manager, const nsCID& cid, const nsIID& iid,
                            void** result) = 0;
  NS_IMETHOD RegisterSelf(nsIComponentManager* manager, nsIFile* location, const char* loader,
                          const char* type) = 0;
  NS_IMETHOD UnregisterSelf(nsIComponentManager* manager, nsIFile* location, const char* loader) = 0;
  NS_IMETHOD CanUnload(nsIComponentManager* manager, PRBool* result) = 0;

 protected:
  ~nsIModule() = default;
};

// The signature of a module entry point exported by a component library.
using nsGetModuleProc = nsresult (*)(nsIComponentManager* manager, nsIFile* location, nsIModule** result);
