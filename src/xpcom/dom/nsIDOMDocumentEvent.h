// Event creation by a document.
#pragma once

#include "xpcom/nsISupports.h"
#include "xpcom/nsStringAPI.h"

class nsIDOMEvent;

class nsIDOMDocumentEvent : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{3D404129-07F1-4969-96F8-F3FBD1EF9B86}");

  // type names the event interface, for instance "KeyboardEvent".
  NS_IMETHOD CreateEvent(const nsAString& type, nsIDOMEvent** result) = 0;

 protected:
  ~nsIDOMDocumentEvent() = default;
};
