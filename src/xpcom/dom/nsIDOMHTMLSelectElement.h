// A select (list) element.
#pragma once

#include "xpcom/dom/nsIDOMHTMLElement.h"
#include "xpcom/nsStringAPI.h"

class nsIDOMHTMLFormElement;
class nsIDOMHTMLOptionsCollection;

// Interface of a select element; each method fills its out parameter and returns a status.
class nsIDOMHTMLSelectElement : public nsIDOMHTMLElement {
 public:
  static constexpr nsIID kIID = NS_IID("{45ED8963-1CC7-481F-A1C1-D4C1DEF5B74A}");

  NS_IMETHOD GetForm(nsIDOMHTMLFormElement** form) = 0;
  NS_IMETHOD GetName(nsAString& name) = 0;
  NS_IMETHOD GetMultiple(PRBool* multiple) = 0;
  // -1 when no option is selected.
  NS_IMETHOD GetSelectedIndex(PRInt32* index) = 0;
  NS_IMETHOD SetSelectedIndex(PRInt32 index) = 0;
  // The number of options.
  NS_IMETHOD GetLength(PRUint32* length) = 0;
  // The same options as a collection, reached by index in document order.
  NS_IMETHOD GetOptions(nsIDOMHTMLOptionsCollection** options) = 0;
  NS_IMETHOD Focus() = 0;

 protected:
  // Protected and non-virtual, so callers end the object's life with Release, not by deleting it.
  ~nsIDOMHTMLSelectElement() = default;
};
