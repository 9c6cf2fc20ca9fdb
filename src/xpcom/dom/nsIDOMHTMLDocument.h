// An HTML document.
#pragma once

#include "xpcom/dom/nsIDOMDocument.h"
#include "xpcom/nsStringAPI.h"

// Builds on nsIDOMDocument, so an HTML document also gives its root element, lookups by tag and
// id, and element creation.
class nsIDOMHTMLDocument : public nsIDOMDocument {
 public:
  static constexpr nsIID kIID = NS_IID("{6F7A277F-E299-4B32-9F2A-B2463C192E69}");

  // The document's address.
  NS_IMETHOD GetURL(nsAString& url) = 0;
  // Writes the title into the caller's string, as GetURL does with the address.
  NS_IMETHOD GetTitle(nsAString& title) = 0;

 protected:
  // Protected, so an HTML document is never deleted through this interface.
  ~nsIDOMHTMLDocument() = default;
};
