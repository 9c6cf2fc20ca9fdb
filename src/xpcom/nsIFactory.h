// Creates instances of one class.
#pragma once

#include "xpcom/nsISupports.h"

class nsIFactory : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{00000001-0000-0000-C000-000000000046}");

  // outer must be null (no aggregation); *result receives the new object's iid view.
  NS_IMETHOD CreateInstance(nsISupports* outer, const nsIID& iid, void** result) = 0;
  // Keeps the module loaded while locked.
  NS_IMETHOD LockFactory(PRBool lock) = 0;

 protected:
  ~nsIFactory() = default;
};
