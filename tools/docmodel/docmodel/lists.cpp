/*
 * Implements the short-lived DOM collections. Node lists and option collections hold a reference
 * to each node they were made with, so their length and items stay fixed once made. The attribute
 * map reads the element's attributes live on every call. It makes a new attr_node_t for each
 * lookup, and that node keeps the element alive through hold_. Client rectangles keep four edges
 * and work out the width and height from them.
 */
#include "docmodel/lists.h"

#include "docmodel/element.h"
#include "platform/utf.h"
#include "xpcom/ns_string.h"
#include "xpcom/single_interface.h"

namespace docmodel {

node_list_t::node_list_t(page_core_t* page, std::vector<nsCOMPtr<nsIDOMNode>> nodes)
    : object_t(page), nodes_(std::move(nodes)) {}

nsresult node_list_t::QueryInterface(const nsIID& iid, void** result) {
  return xpcom::query_single<nsIDOMNodeList>(this, iid, result);
}

nsresult node_list_t::GetLength(PRUint32* out) {
  DOCMODEL_CALL("nsIDOMNodeList::GetLength");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = PRUint32(nodes_.size());
  return NS_OK;
}

nsresult node_list_t::Item(PRUint32 index, nsIDOMNode** out) {
  DOCMODEL_CALL("nsIDOMNodeList::Item");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = index < nodes_.size() ? nodes_[index].get() : nullptr;
  // The caller receives its own reference, and the list keeps its own.
  if (*out) (*out)->AddRef();
  return NS_OK;
}

options_collection_t::options_collection_t(page_core_t* page, std::vector<nsCOMPtr<nsIDOMNode>> options)
    : object_t(page), options_(std::move(options)) {}

nsresult options_collection_t::QueryInterface(const nsIID& iid, void** result) {
  return xpcom::query_single<nsIDOMHTMLOptionsCollection>(this, iid, result);
}

nsresult options_collection_t::GetLength(PRUint32* out) {
  DOCMODEL_CALL("nsIDOMHTMLOptionsCollection::GetLength");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = PRUint32(options_.size());
  return NS_OK;
}

nsresult options_collection_t::Item(PRUint32 index, nsIDOMNode** out) {
  DOCMODEL_CALL("nsIDOMHTMLOptionsCollection::Item");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = index < options_.size() ? options_[index].get() : nullptr;
  if (*out) (*out)->AddRef();
  return NS_OK;
}

attr_node_t::attr_node_t(page_core_t* page, element_t* element, std::u16string name)
    : dom_node_t(page, node_kind_t::attribute, &element->owner()),
      hold_(element->dom_node()),
      element_(element),
      name_(std::move(name)) {}

attr_node_t::~attr_node_t() = default;

nsresult attr_node_t::QueryInterface(const nsIID& iid, void** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  // As with events, the model identifier hands back a borrowed node_t pointer without AddRef.
  if (iid == kModelNodeIID) {
    *result = static_cast<node_t*>(this);
    return NS_OK;
  }
  return xpcom::query_single<nsIDOMNode>(this, iid, result);
}

named_node_map_t::named_node_map_t(page_core_t* page, element_t* element)
    : object_t(page), hold_(element->dom_node()), element_(element) {}

nsresult named_node_map_t::QueryInterface(const nsIID& iid, void** result) {
  return xpcom::query_single<nsIDOMNamedNodeMap>(this, iid, result);
}

nsresult named_node_map_t::GetNamedItem(const nsAString& name, nsIDOMNode** out) {
  DOCMODEL_CALL("nsIDOMNamedNodeMap::GetNamedItem");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = nullptr;
  for (const auto& a : element_->attributes()) {
    // On HTML elements names match regardless of ASCII case, and on others they must match
    // exactly. For example, "ID" finds an "id" attribute only on an HTML element.
    bool same = element_->is_html() ? platform::iequals_ascii(a.name, xpcom::view_of(name)) : a.name == xpcom::view_of(name);
    if (!same) continue;
    // The node takes the stored spelling of the name, not the query's. Each lookup makes a new
    // node, so two calls give two distinct objects, and only the first matching attribute is used.
    auto* node = new attr_node_t(page_, element_, a.name);
    *out = node;
    node->AddRef();
    break;
  }
  return NS_OK;
}

nsresult named_node_map_t::GetLength(PRUint32* out) {
  DOCMODEL_CALL("nsIDOMNamedNodeMap::GetLength");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = PRUint32(element_->attributes().size());
  return NS_OK;
}

nsresult named_node_map_t::Item(PRUint32 index, nsIDOMNode** out) {
  DOCMODEL_CALL("nsIDOMNamedNodeMap::Item");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = nullptr;
  // The attribute list is read at call time, so an index that was valid before a RemoveAttribute
  // can now answer null.
  if (index >= element_->attributes().size()) return NS_OK;
  auto* node = new attr_node_t(page_, element_, element_->attributes()[index].name);
  *out = node;
  node->AddRef();
  return NS_OK;
}

client_rect_t::client_rect_t(page_core_t* page, float left, float top, float right, float bottom)
    : object_t(page), left_(left), top_(top), right_(right), bottom_(bottom) {}

nsresult client_rect_t::QueryInterface(const nsIID& iid, void** result) {
  return xpcom::query_single<nsIDOMClientRect>(this, iid, result);
}

// Each getter checks the out pointer and then stores its expression. Width and height are derived,
// for example left 10 and right 35 give a width of 25.
#define DOCMODEL_RECT_GETTER(method, expr)      \
  nsresult client_rect_t::method(float* out) {  \
    DOCMODEL_CALL("nsIDOMClientRect::" #method); \
    if (!out) return NS_ERROR_NULL_POINTER;     \
    *out = (expr);                              \
    return NS_OK;                               \
  }
DOCMODEL_RECT_GETTER(GetLeft, left_)
DOCMODEL_RECT_GETTER(GetTop, top_)
DOCMODEL_RECT_GETTER(GetRight, right_)
DOCMODEL_RECT_GETTER(GetBottom, bottom_)
DOCMODEL_RECT_GETTER(GetWidth, right_ - left_)
DOCMODEL_RECT_GETTER(GetHeight, bottom_ - top_)
#undef DOCMODEL_RECT_GETTER

}  // namespace docmodel
