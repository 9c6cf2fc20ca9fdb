// An inline frame element.
#pragma once

#include "xpcom/dom/nsIDOMHTMLElement.h"
#include "xpcom/nsStringAPI.h"

class nsIDOMDocument;

class nsIDOMHTMLIFrameElement : public nsIDOMHTMLElement {
 public:
  static constexpr nsIID kIID = NS_IID("{A8AA3846-55B4-4BDE-AEEC-FA2B9F870A62}");

  // The document shown in the frame; null when it has none.
  NS_IMETHOD GetContentDocument(nsIDOMDocument** document) = 0;
  NS_IMETHOD GetSrc(nsAString& src) = 0;
  NS_IMETHOD GetName(nsAString& name) = 0;

 protected:
  ~nsIDOMHTMLIFrameElement() = default;
};
