// A select (list) element.
#pragma once

#include "xpcom/dom/nsIDOMHTMLElement.h"
#include "xpcom/nsStringAPI.h"

class nsIDOMHTMLFormElement;
class nsIDOMHTMLOptionsCollection;

class nsIDOMHTMLSelectElement : public nsIDOMHTMLElement {
 public:
  static constexpr nsIID kIID = NS_IID("{45ED8963-1CC7-481F-A1C1-D4C1DEF5B74A}");

  virtual nsresult GetForm(nsIDOMHTMLFormElement** form) = 0;
  virtual nsresult GetName(nsAString& name) = 0;
  virtual nsresult GetMultiple(PRBool* multiple) = 0;
  // -1 when no option is selected.
  virtual nsresult GetSelectedIndex(PRInt32* index) = 0;
  virtual nsresult SetSelectedIndex(PRInt32 index) = 0;
  // The number of options.
  virtual nsresult GetLength(PRUint32* length) = 0;
  virtual nsresult GetOptions(nsIDOMHTMLOptionsCollection** options) = 0;
  virtual nsresult Focus() = 0;

 protected:
  ~nsIDOMHTMLSelectElement() = default;
};
