// Layout of an element as the engine of version 1.9.2 exposes it.
#pragma once

#include "xpcom/nsISupports.h"

class nsIDOMClientRect;

class nsIDOMNSElement : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{C9DA11BC-32D4-425E-A91F-7E0939C39251}");

  NS_IMETHOD GetBoundingClientRect(nsIDOMClientRect** rect) = 0;

 protected:
  ~nsIDOMNSElement() = default;
};
