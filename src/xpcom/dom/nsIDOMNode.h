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
  NS_IMETHOD GetNodeName(nsAString& name) = 0;
  // The text of a text, comment or attribute node; empty for elements and documents.
  NS_IMETHOD GetNodeValue(nsAString& value) = 0;
  NS_IMETHOD GetNodeType(PRUint16* type) = 0;
  // Null at the top of a tree.
  NS_IMETHOD GetParentNode(nsIDOMNode** parent) = 0;
  NS_IMETHOD GetChildNodes(nsIDOMNodeList** children) = 0;
  NS_IMETHOD GetFirstChild(nsIDOMNode** child) = 0;
  NS_IMETHOD GetLastChild(nsIDOMNode** child) = 0;
  NS_IMETHOD GetPreviousSibling(nsIDOMNode** sibling) = 0;
  NS_IMETHOD GetNextSibling(nsIDOMNode** sibling) = 0;
  // Null for nodes other than elements.
  NS_IMETHOD GetAttributes(nsIDOMNamedNodeMap** attributes) = 0;
  // Null for a document.
  NS_IMETHOD GetOwnerDocument(nsIDOMDocument** document) = 0;
  // Moves child (out of any other parent) to the end of this node's children.
  NS_IMETHOD AppendChild(nsIDOMNode* child, nsIDOMNode** result) = 0;
  NS_IMETHOD HasChildNodes(PRBool* result) = 0;
  // A detached copy, with its attributes; with deep, with its descendants too.
  NS_IMETHOD CloneNode(PRBool deep, nsIDOMNode** result) = 0;

 protected:
  ~nsIDOMNode() = default;
};
