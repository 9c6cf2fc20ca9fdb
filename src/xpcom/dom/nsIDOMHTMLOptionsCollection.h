// The options of a select element, in document order.
#pragma once

#include "xpcom/nsISupports.h"

class nsIDOMNode;

class nsIDOMHTMLOptionsCollection : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{B9359B58-C17D-4483-8164-FBAAA6B6DDEF}");

  NS_IMETHOD GetLength(PRUint32* length) = 0;
  NS_IMETHOD Item(PRUint32 index, nsIDOMNode** result) = 0;

 protected:
  ~nsIDOMHTMLOptionsCollection() = default;
};
