// Hands out helper objects that are not views of the object itself (a window's utilities).
#pragma once

#include "xpcom/nsISupports.h"

class nsIInterfaceRequestor : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{9CBF8682-65D5-40C0-8924-55D8B7F213CD}");

  NS_IMETHOD GetInterface(const nsIID& iid, void** result) = 0;

 protected:
  ~nsIInterfaceRequestor() = default;
};
