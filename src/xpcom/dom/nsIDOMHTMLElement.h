// An element of an HTML document.
#pragma once

#include "xpcom/dom/nsIDOMElement.h"
#include "xpcom/nsStringAPI.h"

// Builds on nsIDOMElement, so attributes and descendant lookup come from there; this adds the id
// and the class.
class nsIDOMHTMLElement : public nsIDOMElement {
 public:
  static constexpr nsIID kIID = NS_IID("{372E2A89-A829-43F9-8F73-5D817AD37F55}");

  NS_IMETHOD GetId(nsAString& id) = 0;
  // Sets the id that the owning document's GetElementById looks up.
  NS_IMETHOD SetId(const nsAString& id) = 0;
  NS_IMETHOD GetClassName(nsAString& name) = 0;

 protected:
  ~nsIDOMHTMLElement() = default;
};
