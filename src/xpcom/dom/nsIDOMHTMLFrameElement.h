// A frame element of a frame set.
#pragma once

#include "xpcom/dom/nsIDOMHTMLElement.h"
#include "xpcom/nsStringAPI.h"

class nsIDOMDocument;

class nsIDOMHTMLFrameElement : public nsIDOMHTMLElement {
 public:
  static constexpr nsIID kIID = NS_IID("{83EB5C62-627A-4521-908B-7197F63E1A87}");

  // The document shown in the frame; null when it has none.
  NS_IMETHOD GetContentDocument(nsIDOMDocument** document) = 0;
  NS_IMETHOD GetSrc(nsAString& src) = 0;
  NS_IMETHOD GetName(nsAString& name) = 0;

 protected:
  ~nsIDOMHTMLFrameElement() = default;
};
