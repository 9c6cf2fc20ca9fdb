// A node of a model document: its place in the tree and the nsIDOMNode methods that every
// kind of node shares. Concrete node classes derive from dom_node_t<interfaces...>, which
// implements those methods once for all the interfaces the class answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docmodel/object.h"
#include "docmodel/page_core.h"
#include "xpcom/dom/nsIDOMDocument.h"
#include "xpcom/dom/nsIDOMNamedNodeMap.h"
#include "xpcom/dom/nsIDOMNode.h"
#include "xpcom/dom/nsIDOMNodeList.h"
#include "xpcom/nsCOMPtr.h"

namespace docmodel {

class document_t;
class element_t;

enum class node_kind_t : std::uint8_t { element, text, comment, document, attribute };

// The identifier under which every model node answers with its node_t (not an interface):
// lets the model recognise its own objects when they come back as arguments.
constexpr nsIID kModelNodeIID = NS_IID("{5E1A7C40-2B9D-4F6E-8C31-0D4A9B7E2F18}");

class node_t : public object_t {
 public:
  node_kind_t kind() const noexcept { return kind_; }
  std::uint32_t serial() const noexcept { return serial_; }
  node_t* parent() const noexcept { return parent_; }
  const std::vector<node_t*>& children() const noexcept { return children_; }
  // The document the node belongs to (the document itself for a document).
  document_t& owner() const noexcept { return *owner_; }
  bool is_element() const noexcept { return kind_ == node_kind_t::element; }
  element_t* as_element() noexcept;
  const element_t* as_element() const noexcept;

  // Whether the node is in its document's tree.
  bool connected() const noexcept;
  // The canonical view of the node (its identity).
  virtual nsIDOMNode* dom_node() noexcept = 0;
  template <class I>
  nsCOMPtr<I> as() noexcept {
    return nsCOMPtr<I>(do_QueryInterface(dom_node()));
  }

  const std::u16string& text() const noexcept { return text_; }  // text and comment nodes
  void set_text(std::u16string text) { text_ = std::move(text); }

  // Appends child, taking it out of its old parent first. Refuses (false) a child from another
  // page, a document, or a node that contains this one.
  bool append(node_t* child);
  // Takes child out of this node's children; it becomes detached.
  void remove(node_t* child) noexcept;

  // "#id", "tag[name=n]", "tag@ordinal", "#text", "document": how the action log names a node.
  std::string locator() const;
  std::uint32_t call_serial() const noexcept { return serial_; }

 protected:
  node_t(page_core_t* page, node_kind_t kind, document_t* owner);
  ~node_t() override;
  void on_unreferenced() noexcept override;
  // Destroys root and every descendant that nobody references; referenced descendants
  // become detached and end with their last reference. Iterative: any depth is safe.
  static void destroy_tree(node_t* root) noexcept;

  // Shared nsIDOMNode behaviour.
  nsresult node_name(nsAString& out);
  nsresult node_value(nsAString& out);
  nsresult node_related(nsIDOMNode** out, int which);  // 0 parent, 1 first, 2 last, 3 prev, 4 next
  nsresult node_children(nsIDOMNodeList** out);
  nsresult node_attributes(nsIDOMNamedNodeMap** out);
  nsresult node_owner_document(nsIDOMDocument** out);
  nsresult node_append_child(nsIDOMNode* child, nsIDOMNode** out);
  nsresult node_clone(PRBool deep, nsIDOMNode** out);

  node_kind_t kind_;
  std::uint32_t serial_ = 0;
  node_t* parent_ = nullptr;
  std::vector<node_t*> children_;
  document_t* owner_;
  std::u16string text_;
  std::size_t sibling_hint_ = 0;  // where this node stood in its parent's children when last asked

 private:
  friend class page_core_t;
  friend class document_t;
};

// The model node behind any interface pointer of this model; null for null or foreign objects.
node_t* node_of(nsISupports* object) noexcept;

std::u16string ascii_upper(std::u16string_view s);

// Writes text into an out string.
nsresult set_out(nsAString& out, std::u16string_view text) noexcept;

template <class... Interfaces>
class dom_node_t : public Interfaces..., public node_t {
 public:
  DOCMODEL_COUNTED

  NS_IMETHOD GetNodeName(nsAString& out) override {
    DOCMODEL_CALL("nsIDOMNode::GetNodeName");
    return node_name(out);
  }
  NS_IMETHOD GetNodeValue(nsAString& out) override {
    DOCMODEL_CALL("nsIDOMNode::GetNodeValue");
    return node_value(out);
  }
  NS_IMETHOD GetNodeType(PRUint16* out) override {
    DOCMODEL_CALL("nsIDOMNode::GetNodeType");
    if (!out) return NS_ERROR_NULL_POINTER;
    static constexpr PRUint16 kTypes[] = {nsIDOMNode::ELEMENT_NODE, nsIDOMNode::TEXT_NODE,
                                          nsIDOMNode::COMMENT_NODE, nsIDOMNode::DOCUMENT_NODE,
                                          nsIDOMNode::ATTRIBUTE_NODE};
    *out = kTypes[static_cast<int>(kind_)];
    return NS_OK;
  }
  NS_IMETHOD GetParentNode(nsIDOMNode** out) override {
    DOCMODEL_CALL("nsIDOMNode::GetParentNode");
    return node_related(out, 0);
  }
  NS_IMETHOD GetChildNodes(nsIDOMNodeList** out) override {
    DOCMODEL_CALL("nsIDOMNode::GetChildNodes");
    return node_children(out);
  }
  NS_IMETHOD GetFirstChild(nsIDOMNode** out) override {
    DOCMODEL_CALL("nsIDOMNode::GetFirstChild");
    return node_related(out, 1);
  }
  NS_IMETHOD GetLastChild(nsIDOMNode** out) override {
    DOCMODEL_CALL("nsIDOMNode::GetLastChild");
    return node_related(out, 2);
  }
  NS_IMETHOD GetPreviousSibling(nsIDOMNode** out) override {
    DOCMODEL_CALL("nsIDOMNode::GetPreviousSibling");
    return node_related(out, 3);
  }
  NS_IMETHOD GetNextSibling(nsIDOMNode** out) override {
    DOCMODEL_CALL("nsIDOMNode::GetNextSibling");
    return node_related(out, 4);
  }
  NS_IMETHOD GetAttributes(nsIDOMNamedNodeMap** out) override {
    DOCMODEL_CALL("nsIDOMNode::GetAttributes");
    return node_attributes(out);
  }
  NS_IMETHOD GetOwnerDocument(nsIDOMDocument** out) override {
    DOCMODEL_CALL("nsIDOMNode::GetOwnerDocument");
    return node_owner_document(out);
  }
  NS_IMETHOD AppendChild(nsIDOMNode* child, nsIDOMNode** out) override {
    DOCMODEL_CALL("nsIDOMNode::AppendChild");
    return node_append_child(child, out);
  }
  NS_IMETHOD HasChildNodes(PRBool* out) override {
    DOCMODEL_CALL("nsIDOMNode::HasChildNodes");
    if (!out) return NS_ERROR_NULL_POINTER;
    *out = PRBool(!children_.empty());
    return NS_OK;
  }
  NS_IMETHOD CloneNode(PRBool deep, nsIDOMNode** out) override {
    DOCMODEL_CALL("nsIDOMNode::CloneNode");
    return node_clone(deep, out);
  }

 protected:
  using node_t::node_t;
};

}  // namespace docmodel
