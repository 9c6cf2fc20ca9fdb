// The view side of a document.
#pragma once

#include "xpcom/nsISupports.h"

// A declaration is enough because the view is only passed through a pointer to a pointer.
class nsIDOMAbstractView;

class nsIDOMDocumentView : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{BDF16F2D-0689-4BDD-90E1-504C6849CF26}");

  // Writes the document's default view, which for a document is its window answering nsIDOMWindow.
  NS_IMETHOD GetDefaultView(nsIDOMAbstractView** view) = 0;

 protected:
  ~nsIDOMDocumentView() = default;
};
