// An element: tag name, attributes and descendants by tag name.
#pragma once

#include "xpcom/dom/nsIDOMNode.h"
#include "xpcom/nsStringAPI.h"

class nsIDOMNodeList;

class nsIDOMElement : public nsIDOMNode {
 public:
  static constexpr nsIID kIID = NS_IID("{09CD668A-BA1E-4B7A-A3CC-BA08ABB1A09A}");

  // In the document's case: upper case for HTML elements.
  virtual nsresult GetTagName(nsAString& name) = 0;
  // Empty when absent.
  virtual nsresult GetAttribute(const nsAString& name, nsAString& value) = 0;
  virtual nsresult SetAttribute(const nsAString& name, const nsAString& value) = 0;
  virtual nsresult RemoveAttribute(const nsAString& name) = 0;
  virtual nsresult HasAttribute(const nsAString& name, PRBool* result) = 0;
  // Descendants with that tag ("*" for all), in document order.
  virtual nsresult GetElementsByTagName(const nsAString& name, nsIDOMNodeList** result) = 0;

 protected:
  ~nsIDOMElement() = default;
};
