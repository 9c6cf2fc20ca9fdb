// The window that shows a document.
#pragma once

#include "xpcom/nsISupports.h"
#include "xpcom/nsStringAPI.h"

class nsIDOMDocument;
class nsIDOMWindowCollection;

class nsIDOMWindow : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{7B9BC251-B846-48BA-B66C-B12D2A48441C}");

  NS_IMETHOD GetDocument(nsIDOMDocument** document) = 0;
  // A top window is its own parent.
  NS_IMETHOD GetParent(nsIDOMWindow** parent) = 0;
  NS_IMETHOD GetTop(nsIDOMWindow** top) = 0;
  // The windows of the document's frames and inline frames.
  NS_IMETHOD GetFrames(nsIDOMWindowCollection** frames) = 0;
  NS_IMETHOD GetScrollX(PRInt32* x) = 0;
  NS_IMETHOD GetScrollY(PRInt32* y) = 0;
  NS_IMETHOD GetName(nsAString& name) = 0;

 protected:
  ~nsIDOMWindow() = default;
};
