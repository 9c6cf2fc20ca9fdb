// A document: its root element, elements by tag name, and element creation.
#pragma once

#include "xpcom/dom/nsIDOMNode.h"
#include "xpcom/nsStringAPI.h"

class nsIDOMElement;
class nsIDOMNodeList;

class nsIDOMDocument : public nsIDOMNode {
 public:
  static constexpr nsIID kIID = NS_IID("{F7D2CA04-F797-4BC1-A2C2-B7EA7C8670D0}");

  NS_IMETHOD GetDocumentElement(nsIDOMElement** root) = 0;
  // Elements with that tag ("*" for all), in document order.
  NS_IMETHOD GetElementsByTagName(const nsAString& name, nsIDOMNodeList** result) = 0;
  NS_IMETHOD GetElementById(const nsAString& id, nsIDOMElement** result) = 0;
  // A new element that belongs to this document but is not in its tree.
  NS_IMETHOD CreateElement(const nsAString& tag, nsIDOMElement** result) = 0;

 protected:
  ~nsIDOMDocument() = default;
};
