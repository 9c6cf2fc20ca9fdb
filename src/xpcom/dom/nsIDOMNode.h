// A node of a document tree: element, text, comment, attribute or document.
#pragma once

#include "xpcom/nsISupports.h"
#include "xpcom/nsStringAPI.h"

class nsIDOMNodeList;
class nsIDOMNamedNodeMap;
class nsIDOMDocument;

class nsIDOMNode : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{7F2220F7-FE75-404B-A5CA-A64AC1EED017}");

  enum : PRUint16 {
    ELEMENT_NODE = 1,
    ATTRIBUTE_NODE = 2,
    TEXT_NODE = 3,
    COMMENT_NODE = 8,
    DOCUMENT_NODE = 9,
  };

  // Upper case for HTML elements, as written for others; "#text", "#comment", "#document".
  virtual nsresult GetNodeName(nsAString& name) = 0;
  // The text of a text, comment or attribute node; empty for elements and documents.
  virtual nsresult GetNodeValue(nsAString& value) = 0;
  virtual nsresult GetNodeType(PRUint16* type) = 0;
  // Null at the top of a tree.
  virtual nsresult GetParentNode(nsIDOMNode** parent) = 0;
  virtual nsresult GetChildNodes(nsIDOMNodeList** children) = 0;
  virtual nsresult GetFirstChild(nsIDOMNode** child) = 0;
  virtual nsresult GetLastChild(nsIDOMNode** child) = 0;
  virtual nsresult GetPreviousSibling(nsIDOMNode** sibling) = 0;
  virtual nsresult GetNextSibling(nsIDOMNode** sibling) = 0;
  // Null for nodes other than elements.
  virtual nsresult GetAttributes(nsIDOMNamedNodeMap** attributes) = 0;
  // Null for a document.
  virtual nsresult GetOwnerDocument(nsIDOMDocument** document) = 0;
  // Moves child (out of any other parent) to the end of this node's children.
  virtual nsresult AppendChild(nsIDOMNode* child, nsIDOMNode** result) = 0;
  virtual nsresult HasChildNodes(PRBool* result) = 0;
  // A detached copy, with its attributes; with deep, with its descendants too.
  virtual nsresult CloneNode(PRBool deep, nsIDOMNode** result) = 0;

 protected:
  ~nsIDOMNode() = default;
};
