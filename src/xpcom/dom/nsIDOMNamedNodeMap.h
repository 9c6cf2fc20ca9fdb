// The attributes of an element, as attribute nodes.
#pragma once

#include "xpcom/nsISupports.h"
#include "xpcom/nsStringAPI.h"

class nsIDOMNode;

class nsIDOMNamedNodeMap : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{0702BECB-BA2F-465F-82BD-B89BC8555C7C}");

  // Null when the element has no attribute of that name (compared ignoring ASCII case).
  NS_IMETHOD GetNamedItem(const nsAString& name, nsIDOMNode** result) = 0;
  NS_IMETHOD GetLength(PRUint32* length) = 0;
  NS_IMETHOD Item(PRUint32 index, nsIDOMNode** result) = 0;

 protected:
  ~nsIDOMNamedNodeMap() = default;
};
