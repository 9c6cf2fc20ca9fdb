// The transient collections the DOM hands out: node lists, attribute maps with their
// attribute nodes, the options of a select, and client rectangles.
#pragma once

#include <vector>

#include "docmodel/node.h"
#include "docmodel/object.h"
#include "xpcom/dom/nsIDOMClientRect.h"
#include "xpcom/dom/nsIDOMHTMLOptionsCollection.h"
#include "xpcom/dom/nsIDOMNamedNodeMap.h"
#include "xpcom/dom/nsIDOMNodeList.h"

namespace docmodel {

class element_t;

// A list of nodes fixed when it was made; it holds a reference to each.
class node_list_t final : public nsIDOMNodeList, public object_t {
 public:
  node_list_t(page_core_t* page, std::vector<nsCOMPtr<nsIDOMNode>> nodes);
  std::uint32_t call_serial() const noexcept { return 0; }
  DOCMODEL_COUNTED
  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) override;
  NS_IMETHOD GetLength(PRUint32* out) override;
  NS_IMETHOD Item(PRUint32 index, nsIDOMNode** out) override;

 private:
  // Filled once by the constructor, so later changes to the tree do not change the list.
  std::vector<nsCOMPtr<nsIDOMNode>> nodes_;
};

// A collection of a select's options, fixed at construction just like node_list_t.
class options_collection_t final : public nsIDOMHTMLOptionsCollection, public object_t {
 public:
  options_collection_t(page_core_t* page, std::vector<nsCOMPtr<nsIDOMNode>> options);
  std::uint32_t call_serial() const noexcept { return 0; }
  DOCMODEL_COUNTED
  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) override;
  NS_IMETHOD GetLength(PRUint32* out) override;
  NS_IMETHOD Item(PRUint32 index, nsIDOMNode** out) override;

 private:
  std::vector<nsCOMPtr<nsIDOMNode>> options_;
};

// An attribute node: its name and the element's current value of it.
class attr_node_t final : public dom_node_t<nsIDOMNode> {
 public:
  attr_node_t(page_core_t* page, element_t* element, std::u16string name);
  // The node derives only from nsIDOMNode, so its primary interface is simply this.
  nsIDOMNode* dom_node() noexcept override { return this; }
  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) override;
  element_t& element() const noexcept { return *element_; }
  const std::u16string& name() const noexcept { return name_; }

 private:
  // With a private destructor, the node cannot live on the stack or be deleted through an
  // attr_node_t pointer from outside.
  ~attr_node_t() override;
  nsCOMPtr<nsIDOMNode> hold_;  // keeps the element alive
  // Valid only because hold_ keeps the element alive; the node stores the attribute's name, not
  // its value.
  element_t* element_;
  std::u16string name_;
};

// Unlike the lists above, it stores no attributes. Its length and items come from the element's
// attributes at each call, so they follow later changes.
class named_node_map_t final : public nsIDOMNamedNodeMap, public object_t {
 public:
  named_node_map_t(page_core_t* page, element_t* element);
  std::uint32_t call_serial() const noexcept { return 0; }
  DOCMODEL_COUNTED
  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) override;
  NS_IMETHOD GetNamedItem(const nsAString& name, nsIDOMNode** out) override;
  NS_IMETHOD GetLength(PRUint32* out) override;
  NS_IMETHOD Item(PRUint32 index, nsIDOMNode** out) override;

 private:
  // The reference that keeps element_ valid for as long as the map lives.
  nsCOMPtr<nsIDOMNode> hold_;
  element_t* element_;
};

// A rectangle whose edges are fixed when it is made, so later layout changes to the element do not
// move it.
class client_rect_t final : public nsIDOMClientRect, public object_t {
 public:
  client_rect_t(page_core_t* page, float left, float top, float right, float bottom);
  std::uint32_t call_serial() const noexcept { return 0; }
  DOCMODEL_COUNTED
  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) override;
  NS_IMETHOD GetLeft(float* out) override;
  NS_IMETHOD GetTop(float* out) override;
  NS_IMETHOD GetRight(float* out) override;
  NS_IMETHOD GetBottom(float* out) override;
  NS_IMETHOD GetWidth(float* out) override;
  NS_IMETHOD GetHeight(float* out) override;

 private:
  float left_, top_, right_, bottom_;
};

}  // namespace docmodel
