// The host's component manager and file objects, as they are handed to a module. The module
// code only passes them along, so they declare nothing beyond identity.
#pragma once

#include "xpcom/nsISupports.h"

class nsIComponentManager : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{F394470A-8409-4F25-A326-B6BCD0D2B43F}");

 protected:
  ~nsIComponentManager() = default;
};

class nsIFile : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{833E296D-87BC-40D9-9C5B-A75C382B7A23}");

 protected:
  ~nsIFile() = default;
};
