/*
 * Implements the tree behind every model node and the nsIDOMNode methods that dom_node_t forwards
 * to. Each node gets a serial from its page when constructed, points to its parent through parent_
 * and lists its children in children_. append and remove update both sides of that link and bump
 * the page's tree generation. Documents and nodes that have a parent stay alive at zero
 * references, while a detached root destroys its unreferenced subtree. Methods that hand out
 * interface pointers AddRef them, and a successful appendChild on a connected node is written to
 * the page's action log.
 */
#include "docmodel/node.h"

#include <algorithm>

#include "docmodel/document.h"
#include "docmodel/element.h"
#include "docmodel/lists.h"
#include "docmodel/text_node.h"
#include "platform/utf.h"
#include "xpcom/single_interface.h"

namespace docmodel {

namespace {
constexpr nsresult kHierarchyError = 0x80530003u;  // the node cannot go there
constexpr nsresult kWrongDocument = 0x80530004u;
}  // namespace

// Only the 26 ASCII lowercase letters change, so "div" becomes "DIV" and every other character is
// copied as it is.
std::u16string ascii_upper(std::u16string_view s) {
  std::u16string r(s);
  for (char16_t& c : r)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return r;
}

nsresult set_out(nsAString& out, std::u16string_view text) noexcept {
  // The length is narrowed to the 32-bit count the string API takes.
  return NS_StringSetData(out, text.data(), std::uint32_t(text.size()));
}

// Foreign objects fail the query and give null, so callers can tell a model node from any other
// nsISupports.
node_t* node_of(nsISupports* object) noexcept {
  if (!object) return nullptr;
  void* node = nullptr;
  // Model nodes answer this private identifier with a borrowed pointer (no reference added).
  if (object->QueryInterface(kModelNodeIID, &node) != NS_OK) return nullptr;
  return static_cast<node_t*>(node);
}

// The serial comes from the page's registry and is unregistered in the destructor, so
// page_core_t::node finds only live nodes.
node_t::node_t(page_core_t* page, node_kind_t kind, document_t* owner)
    : object_t(page), kind_(kind), owner_(owner) {
  serial_ = page->register_node(this);
}

node_t::~node_t() { page_->unregister_node(serial_); }

element_t* node_t::as_element() noexcept {
  return kind_ == node_kind_t::element ? static_cast<element_t*>(this) : nullptr;
}
const element_t* node_t::as_element() const noexcept {
  return kind_ == node_kind_t::element ? static_cast<const element_t*>(this) : nullptr;
}

// Walks up to the root, so a node is connected only when its topmost ancestor is a document, and a
// detached subtree is not.
bool node_t::connected() const noexcept {
  const node_t* n = this;
  while (n->parent_) n = n->parent_;
  return n->kind_ == node_kind_t::document;
}

// Replaces the default self-delete: a node with a parent belongs to the tree, and a document
// belongs to the page, so only a detached root goes, taking its unreferenced subtree with it.
void node_t::on_unreferenced() noexcept {
  if (!parent_ && kind_ != node_kind_t::document) destroy_tree(this);
}

// Each child taken here is detached before its parent is deleted, so a surviving child never
// points at freed memory.
void node_t::destroy_tree(node_t* root) noexcept {
  std::vector<node_t*> pending{root};
  while (!pending.empty()) {
    node_t* n = pending.back();
    pending.pop_back();
    auto take = [&](node_t* child) {
      child->parent_ = nullptr;
      child->page_->tree_changed();
      // A child somebody still references lives on, detached, until its last release.
      if (child->ref_count() == 0) pending.push_back(child);
    };
    for (node_t* c : n->children_) take(c);
    n->children_.clear();
    // The anonymous child is cleared from the element before the element is deleted, and is
    // treated like any other child.
    if (element_t* e = n->as_element(); e && e->anonymous_) take(std::exchange(e->anonymous_, nullptr));
    delete n;
  }
}

bool node_t::append(node_t* child) {
  // Rejects null, self, documents and nodes of another page; only elements and documents may take
  // children.
  if (!child || child == this || child->kind_ == node_kind_t::document || child->page_ != page_) return false;
  if (kind_ != node_kind_t::element && kind_ != node_kind_t::document) return false;
  if (child->owner_ != owner_) return false;
  // Appending an ancestor would make the tree a cycle. Every ancestor has children, so a
  // childless node (every node the builder appends) needs no walk: building a deep page stays
  // linear instead of walking the whole chain at each level.
  if (!child->children_.empty())
    for (const node_t* a = this; a; a = a->parent_)
      if (a == child) return false;
  // Moving a node out of its old parent first keeps it listed under exactly one parent.
  if (child->parent_) child->parent_->remove(child);
  children_.push_back(child);
  child->parent_ = this;
  page_->tree_changed();
  return true;
}

void node_t::remove(node_t* child) noexcept {
  // A node that is not a child here is ignored, with no generation bump.
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  children_.erase(it);
  child->parent_ = nullptr;
  page_->tree_changed();
}

// The id wins over the name, which wins over the position; for example an element with name "user"
// and no id gives "input[name=user]".
std::string node_t::locator() const {
  switch (kind_) {
    case node_kind_t::document:
      return "document";
    case node_kind_t::text:
      return "#text";
    case node_kind_t::comment:
      return "#comment";
    case node_kind_t::attribute:
      return "@attr";
    case node_kind_t::element:
      break;
  }
  const auto* e = static_cast<const element_t*>(this);
  std::string id = e->attr("id");
  if (!id.empty()) return "#" + id;
  std::string tag = platform::utf16_to_utf8(platform::ascii_lower(e->tag()));
  std::string name = e->attr("name");
  if (!name.empty()) return tag + "[name=" + name + "]";
  return tag + "@" + std::to_string(e->ordinal());
}

nsresult node_t::node_name(nsAString& out) {
  switch (kind_) {
    case node_kind_t::element: {
      const auto* e = static_cast<const element_t*>(this);
      // HTML tags are reported in uppercase, so "div" becomes "DIV"; other tags keep their case.
      return set_out(out, e->is_html() ? ascii_upper(e->tag()) : e->tag());
    }
    case node_kind_t::text:
      return set_out(out, u"#text");
    case node_kind_t::comment:
      return set_out(out, u"#comment");
    case node_kind_t::document:
      return set_out(out, u"#document");
    case node_kind_t::attribute:
      return set_out(out, static_cast<const attr_node_t*>(this)->name());
  }
  return NS_ERROR_UNEXPECTED;
}

nsresult node_t::node_value(nsAString& out) {
  switch (kind_) {
    case node_kind_t::text:
    case node_kind_t::comment:
      return set_out(out, text_);
    case node_kind_t::attribute: {
      const auto* a = static_cast<const attr_node_t*>(this);
      // Reads the attribute from its element each time, so the value follows later changes; a
      // missing attribute gives an empty string.
      auto v = a->element().attribute(a->name());
      return set_out(out, v ? std::u16string_view(*v) : std::u16string_view());
    }
    default:
      return set_out(out, u"");
  }
}

// A missing relative is not an error: it gives NS_OK with a null out pointer.
nsresult node_t::node_related(nsIDOMNode** out, int which) {
  if (!out) return NS_ERROR_NULL_POINTER;
  node_t* r = nullptr;
  switch (which) {
    case 0:
      r = parent_;
      break;
    case 1:
      r = children_.empty() ? nullptr : children_.front();
      break;
    case 2:
      r = children_.empty() ? nullptr : children_.back();
      break;
    default:
      if (parent_) {
        // The place found last time is checked first, so that walking a long child list
        // sibling by sibling costs what an engine's linked siblings cost.
        const auto& sib = parent_->children_;
        // With children [a, b, c], asking a for its next sibling finds a at 0 and stores 1 in b,
        // so asking b next checks slot 1 directly instead of searching.
        auto it = sibling_hint_ < sib.size() && sib[sibling_hint_] == this
                      ? sib.begin() + std::ptrdiff_t(sibling_hint_)
                      : std::find(sib.begin(), sib.end(), this);
        if (it != sib.end()) {
          sibling_hint_ = std::size_t(it - sib.begin());
          node_t* neighbour = nullptr;
          if (which == 3 && it != sib.begin()) neighbour = *(it - 1);
          if (which == 4 && it + 1 != sib.end()) neighbour = *(it + 1);
          if (neighbour) neighbour->sibling_hint_ = which == 3 ? sibling_hint_ - 1 : sibling_hint_ + 1;
          r = neighbour;
        }
      }
  }
  *out = r ? r->dom_node() : nullptr;
  if (*out) (*out)->AddRef();
  return NS_OK;
}

// The list is a snapshot holding its own reference to each child, so later tree changes do not
// alter it.
nsresult node_t::node_children(nsIDOMNodeList** out) {
  if (!out) return NS_ERROR_NULL_POINTER;
  std::vector<nsCOMPtr<nsIDOMNode>> nodes;
  nodes.reserve(children_.size());
  for (node_t* c : children_) nodes.emplace_back(c->dom_node());
  auto* list = new node_list_t(page_, std::move(nodes));
  *out = list;
  list->AddRef();
  return NS_OK;
}

nsresult node_t::node_attributes(nsIDOMNamedNodeMap** out) {
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = nullptr;
  // Non-elements have no attribute map and answer null with NS_OK.
  if (kind_ != node_kind_t::element) return NS_OK;
  auto* map = new named_node_map_t(page_, static_cast<element_t*>(this));
  *out = map;
  map->AddRef();
  return NS_OK;
}

nsresult node_t::node_owner_document(nsIDOMDocument** out) {
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = nullptr;
  // A document answers null for its own owner document.
  if (kind_ == node_kind_t::document) return NS_OK;
  *out = owner_->primary();
  (*out)->AddRef();
  return NS_OK;
}

nsresult node_t::node_append_child(nsIDOMNode* child, nsIDOMNode** out) {
  if (!out || !child) return NS_ERROR_NULL_POINTER;
  *out = nullptr;
  node_t* c = node_of(child);
  if (!c || c->page_ != page_) return NS_ERROR_INVALID_ARG;
  // A document passed as child skips this check so that append refuses it and the caller gets the
  // hierarchy error.
  if (c->owner_ != owner_ && c->kind_ != node_kind_t::document) return kWrongDocument;
  if (!append(c)) return kHierarchyError;
  // Only changes to a document's tree are logged, with the parent as target and the child's
  // locator as value.
  if (connected()) {
    action_t a;
    a.kind = action_kind_t::append_child;
    a.target = locator();
    a.serial = serial_;
    a.document = platform::utf16_to_utf8(owner_->url());
    a.value = c->locator();
    page_->log(std::move(a));
  }
  *out = c->dom_node();
  (*out)->AddRef();
  return NS_OK;
}

// The copy has no parent, so when its last reference goes on_unreferenced destroys the whole
// copied subtree.
nsresult node_t::node_clone(PRBool deep, nsIDOMNode** out) {
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = nullptr;
  node_t* copy = nullptr;
  if (kind_ == node_kind_t::text || kind_ == node_kind_t::comment) {
    copy = new text_node_t(page_, owner_, kind_, text_);
  } else if (kind_ == node_kind_t::element) {
    element_t* root = static_cast<element_t*>(this)->clone_shallow(owner_);
    copy = root;
    if (deep) {
      // Copies the subtree level by level with an explicit list: any depth is safe.
      std::vector<std::pair<const node_t*, node_t*>> todo{{this, root}};
      while (!todo.empty()) {
        auto [src, dst] = todo.back();
        todo.pop_back();
        // Children that are neither elements nor text or comment nodes are left out of the copy.
        for (const node_t* c : src->children_) {
          node_t* cc = nullptr;
          if (const element_t* ce = c->as_element())
            cc = ce->clone_shallow(owner_);
          else if (c->kind_ == node_kind_t::text || c->kind_ == node_kind_t::comment)
            cc = new text_node_t(page_, owner_, c->kind_, c->text_);
          if (!cc) continue;
          // Children are linked directly, without append, and the parent pointer is set so
          // destroy_tree later finds them.
          dst->children_.push_back(cc);
          cc->parent_ = dst;
          todo.emplace_back(c, cc);
        }
      }
    }
  } else {
    return NS_ERROR_NOT_IMPLEMENTED;
  }
  *out = copy->dom_node();
  (*out)->AddRef();
  return NS_OK;
}

text_node_t::text_node_t(page_core_t* page, document_t* owner, node_kind_t kind, std::u16string text)
    : dom_node_t(page, kind, owner) {
  // text_ is a member of node_t, so it is set here rather than in the initializer list.
  text_ = std::move(text);
}

nsresult text_node_t::QueryInterface(const nsIID& iid, void** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  // Answers with the node_t without adding a reference, which node_of relies on.
  if (iid == kModelNodeIID) {
    *result = static_cast<node_t*>(this);
    return NS_OK;
  }
  return xpcom::query_single<nsIDOMNode>(this, iid, result);
}

}  // namespace docmodel
