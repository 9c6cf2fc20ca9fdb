// An ordered list of nodes (children of a node, or elements by tag name in document order).
#pragma once

#include "xpcom/nsISupports.h"

class nsIDOMNode;

class nsIDOMNodeList : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{F4D84AFF-4BAE-4A30-9E1B-5AA07370D438}");

  NS_IMETHOD GetLength(PRUint32* length) = 0;
  // Null beyond the end.
  NS_IMETHOD Item(PRUint32 index, nsIDOMNode** result) = 0;

 protected:
  ~nsIDOMNodeList() = default;
};
