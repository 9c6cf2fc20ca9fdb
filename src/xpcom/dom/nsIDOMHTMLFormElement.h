// A form element.
#pragma once

#include "xpcom/dom/nsIDOMHTMLElement.h"
#include "xpcom/nsStringAPI.h"

class nsIDOMHTMLFormElement : public nsIDOMHTMLElement {
 public:
  // The identifier to ask QueryInterface for, to find out whether an element is a form.
  static constexpr nsIID kIID = NS_IID("{AA3EE326-E7BB-4B03-8372-3ABB871C1022}");

  NS_IMETHOD GetName(nsAString& name) = 0;
  // Writes the form's action into the caller's string, alongside GetName.
  NS_IMETHOD GetAction(nsAString& action) = 0;

 protected:
  ~nsIDOMHTMLFormElement() = default;
};
