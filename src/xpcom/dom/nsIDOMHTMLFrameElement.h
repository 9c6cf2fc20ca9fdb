// A frame element of a frame set.
#pragma once

#include "xpcom/dom/nsIDOMHTMLElement.h"
#include "xpcom/nsStringAPI.h"

class nsIDOMDocument;

class nsIDOMHTMLFrameElement : public nsIDOMHTMLElement {
 public:
  static constexpr nsIID kIID = NS_IID("{83EB5C62-627A-4521-908B-7197F63E1A87}");

  // The document shown in the frame; null when it has none.
  virtual nsresult GetContentDocument(nsIDOMDocument** document) = 0;
  virtual nsresult GetSrc(nsAString& src) = 0;
  virtual nsresult GetName(nsAString& name) = 0;

 protected:
  ~nsIDOMHTMLFrameElement() = default;
};
