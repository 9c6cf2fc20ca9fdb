// An input element.
#pragma once

#include "xpcom/dom/nsIDOMHTMLElement.h"
#include "xpcom/nsStringAPI.h"

class nsIDOMHTMLFormElement;

class nsIDOMHTMLInputElement : public nsIDOMHTMLElement {
 public:
  static constexpr nsIID kIID = NS_IID("{3282811E-8993-4083-B090-DC89C4B49B67}");

  // The form that owns the input; null outside any form.
  NS_IMETHOD GetForm(nsIDOMHTMLFormElement** form) = 0;
  // The type attribute in lower case when it names a known type, otherwise "text".
  NS_IMETHOD GetType(nsAString& type) = 0;
  NS_IMETHOD GetName(nsAString& name) = 0;
  // The current value (starts as the value attribute).
  NS_IMETHOD GetValue(nsAString& value) = 0;
  NS_IMETHOD SetValue(const nsAString& value) = 0;
  NS_IMETHOD GetChecked(PRBool* checked) = 0;
  NS_IMETHOD SetChecked(PRBool checked) = 0;
  NS_IMETHOD Focus() = 0;
  NS_IMETHOD Click() = 0;

 protected:
  ~nsIDOMHTMLInputElement() = default;
};
