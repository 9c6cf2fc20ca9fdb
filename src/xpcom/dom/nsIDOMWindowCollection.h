// The windows of a window's frames, in document order.
#pragma once

#include "xpcom/nsISupports.h"

class nsIDOMWindow;

class nsIDOMWindowCollection : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{4A1BECFC-4D2A-4B4E-BD70-050D66DDF9BC}");

  NS_IMETHOD GetLength(PRUint32* length) = 0;
  NS_IMETHOD Item(PRUint32 index, nsIDOMWindow** result) = 0;

 protected:
  ~nsIDOMWindowCollection() = default;
};
