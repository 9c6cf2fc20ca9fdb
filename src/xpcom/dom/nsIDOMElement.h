// An element: tag name, attributes and descendants by tag name.
#pragma once

#include "xpcom/dom/nsIDOMNode.h"
#include "xpcom/nsStringAPI.h"

class nsIDOMNodeList;

class nsIDOMElement : public nsIDOMNode {
 public:
  static constexpr nsIID kIID = NS_IID("{09CD668A-BA1E-4B7A-A3CC-BA08ABB1A09A}");

  // In the document's case: upper case for HTML elements.
  NS_IMETHOD GetTagName(nsAString& name) = 0;
  // Empty when absent.
  NS_IMETHOD GetAttribute(const nsAString& name, nsAString& value) = 0;
  NS_IMETHOD SetAttribute(const nsAString& name, const nsAString& value) = 0;
  NS_IMETHOD RemoveAttribute(const nsAString& name) = 0;
  NS_IMETHOD HasAttribute(const nsAString& name, PRBool* result) = 0;
  // Descendants with that tag ("*" for all), in document order.
  NS_IMETHOD GetElementsByTagName(const nsAString& name, nsIDOMNodeList** result) = 0;

 protected:
  ~nsIDOMElement() = default;
};
