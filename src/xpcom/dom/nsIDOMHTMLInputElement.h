// An input element.
#pragma once

#include "xpcom/dom/nsIDOMHTMLElement.h"
#include "xpcom/nsStringAPI.h"

class nsIDOMHTMLFormElement;

class nsIDOMHTMLInputElement : public nsIDOMHTMLElement {
 public:
  static constexpr nsIID kIID = NS_IID("{3282811E-8993-4083-B090-DC89C4B49B67}");

  // The form that owns the input; null outside any form.
  virtual nsresult GetForm(nsIDOMHTMLFormElement** form) = 0;
  // The type attribute in lower case when it names a known type, otherwise "text".
  virtual nsresult GetType(nsAString& type) = 0;
  virtual nsresult GetName(nsAString& name) = 0;
  // The current value (starts as the value attribute).
  virtual nsresult GetValue(nsAString& value) = 0;
  virtual nsresult SetValue(const nsAString& value) = 0;
  virtual nsresult GetChecked(PRBool* checked) = 0;
  virtual nsresult SetChecked(PRBool checked) = 0;
  virtual nsresult Focus() = 0;
  virtual nsresult Click() = 0;

 protected:
  ~nsIDOMHTMLInputElement() = default;
};
