// A view of a document; the default view of a document is its window, which answers nsIDOMWindow.
#pragma once

#include "xpcom/nsISupports.h"

class nsIDOMDocumentView;

class nsIDOMAbstractView : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{2CFA8F07-4700-490D-BED4-FC44D693DC1D}");

  NS_IMETHOD GetDocument(nsIDOMDocumentView** document) = 0;

 protected:
  ~nsIDOMAbstractView() = default;
};
