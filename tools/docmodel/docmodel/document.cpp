/*
 * Models a DOM document for tests. Builder methods assemble its tree, inspection methods search
 * it, and the XPCOM methods serve the code under test. Every XPCOM method first goes through
 * DOCMODEL_CALL, which counts the call and may return an injected fault before anything is done.
 * CreateEvent and DispatchEvent then log an action to the page. The document owns its child trees
 * and its window, and it caches its elements in document order; the cache is rebuilt when the
 * page's tree generation changes.
 */
#include "docmodel/document.h"

#include "docmodel/event.h"
#include "docmodel/lists.h"
#include "docmodel/window.h"
#include "platform/utf.h"
#include "xpcom/ns_string.h"

namespace docmodel {

namespace {
// CreateEvent returns this when the event interface it is asked for is not one it knows.
constexpr nsresult kNotSupported = 0x80530009u;
}

document_t::document_t(page_core_t* page, std::u16string url, element_t* host, bool html)
    : dom_node_t(page, node_kind_t::document, this), url_(std::move(url)), html_(html) {
  // The host is kept as a serial number. host() looks it up again through the page and returns
  // null once the page no longer has that node.
  host_ = host ? host->serial() : 0;
  window_ = new window_t(page, this);
}

document_t::~document_t() {
  // Only the page destroys documents, once nothing references any of its objects.
  page_->tree_changed();
  // Each child's parent link is cleared before its tree is destroyed. The list itself is cleared
  // only after the loop, so the loop's iterators stay valid.
  for (node_t* c : children_) {
    c->parent_ = nullptr;
    destroy_tree(c);
  }
  children_.clear();
  delete window_;
}

// --- Builder --------------------------------------------------------------------------------

element_t& document_t::root(std::string_view tag) {
  // An existing document element is returned whatever tag is passed; the tag is used only when the
  // document has none yet.
  if (element_t* e = document_element()) return *e;
  auto* e = new element_t(page_, this, platform::utf8_to_utf16(tag), html_);
  append(e);
  return *e;
}

element_t& document_t::head() {
  element_t& r = root();
  for (node_t* c : r.children())
    if (element_t* e = c->as_element(); e && platform::ascii_lower(e->tag()) == u"head") return *e;
  auto* e = new element_t(page_, this, u"head", html_);
  r.append(e);
  // The head goes before a body that may already be there.
  auto& kids = r.children_;
  // append put the head last. Copying it to the front and dropping the last entry moves it before
  // the other children, so [body] becomes [head, body].
  kids.insert(kids.begin(), kids.back());
  kids.pop_back();
  return *e;
}

element_t& document_t::body() {
  element_t& r = root();
  for (node_t* c : r.children())
    if (element_t* e = c->as_element(); e && platform::ascii_lower(e->tag()) == u"body") return *e;
  // Makes sure a head exists first, so a fresh root ends up as [head, body].
  head();
  auto* e = new element_t(page_, this, u"body", html_);
  r.append(e);
  return *e;
}

element_t& document_t::create(std::string_view tag, bool html_element) {
  // The element is HTML only when the caller asks for it and the document is HTML. It is not
  // placed in the tree; the caller appends it.
  return *new element_t(page_, this, platform::utf8_to_utf16(tag), html_element && html_);
}

document_t& document_t::set_url(std::string_view url) {
  url_ = platform::utf8_to_utf16(url);
  return *this;
}

document_t& document_t::set_scroll(std::int32_t x, std::int32_t y) {
  scroll_x_ = x;
  scroll_y_ = y;
  return *this;
}

document_t& document_t::set_scale(float s) {
  scale_ = s;
  return *this;
}

document_t& document_t::answer(iface_set_t ifaces) {
  // Overrides the page's default interface set for this document alone. ifaces() falls back to the
  // page default when none was given, and QueryInterface consults it for the XBL interfaces.
  ifaces_ = ifaces;
  return *this;
}

// --- Inspection -----------------------------------------------------------------------------

iface_set_t document_t::ifaces() const noexcept { return ifaces_ ? *ifaces_ : page_->default_ifaces; }

element_t* document_t::host() const noexcept {
  if (!host_) return nullptr;
  node_t* n = page_->node(host_);
  return n ? n->as_element() : nullptr;
}

element_t* document_t::document_element() const noexcept {
  // The document element is the first child that is an element; text and other node kinds before
  // it are skipped.
  for (node_t* c : children_)
    if (element_t* e = c->as_element()) return e;
  return nullptr;
}

element_t* document_t::element_by_id(std::u16string_view id) const noexcept {
  // An empty id matches nothing, even an element whose id attribute is empty.
  if (id.empty()) return nullptr;
  // Children are pushed in reverse so that pops come out in document order. When two elements
  // share an id, the earlier one in the document is returned.
  std::vector<const node_t*> stack(children_.rbegin(), children_.rend());
  while (!stack.empty()) {
    const node_t* n = stack.back();
    stack.pop_back();
    if (const element_t* e = n->as_element()) {
      auto v = e->attribute(u"id");
      if (v && *v == id) return const_cast<element_t*>(e);
    }
    for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

namespace {

// Calls visit for every element below under, in document order. Pre-order walk with an
// explicit stack: any depth.
template <class Visit>
void for_each_element_below(const node_t& under, Visit&& visit) {
  std::vector<node_t*> stack(under.children().rbegin(), under.children().rend());
  while (!stack.empty()) {
    node_t* n = stack.back();
    stack.pop_back();
    // A node that is not an element is skipped together with everything below it.
    if (n->kind() != node_kind_t::element) continue;
    visit(static_cast<element_t*>(n));
    const auto& kids = n->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
}

}  // namespace

std::vector<element_t*> document_t::elements_by_tag(const node_t& under, std::u16string_view tag) const {
  std::vector<element_t*> found;
  // "*" takes every element.
  bool any = tag == u"*";
  std::u16string lower = platform::ascii_lower(tag);
  auto take = [&](element_t* e) {
    // HTML elements are matched through name_matches with the lower-cased tag; other elements need
    // the exact tag.
    if (any || (e->is_html() ? e->name_matches(lower, false) : e->tag() == tag)) found.push_back(e);
  };
  // A search under a subtree walks that subtree on every call. Only a search of the whole document
  // uses the cache.
  if (&under != this) {
    for_each_element_below(under, take);
    return found;
  }
  const std::uint64_t now = page_->tree_generation();
  // The cached order is rebuilt only when the page's tree generation differs from the one it was
  // built at. Two searches with no tree change in between walk the tree once.
  if (order_.generation != now) {
    order_.elements.clear();
    for_each_element_below(*this, [&](element_t* e) { order_.elements.push_back(e); });
    order_.generation = now;
  }
  for (element_t* e : order_.elements) take(e);
  return found;
}

// --- nsISupports ----------------------------------------------------------------------------

nsresult document_t::QueryInterface(const nsIID& iid, void** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  // This path returns the model's own node_t and, unlike the interfaces below, adds no reference.
  if (iid == kModelNodeIID) {
    *result = static_cast<node_t*>(this);
    return NS_OK;
  }
  void* p = nullptr;
  // The HTML-document interface is offered only by an HTML document. The XBL interfaces are
  // offered only when ifaces() holds their bit. Anything else leaves *result null and fails with
  // NS_ERROR_NO_INTERFACE.
  if (iid == nsISupports::kIID || iid == nsIDOMNode::kIID || iid == nsIDOMDocument::kIID)
    p = static_cast<nsIDOMDocument*>(primary());
  else if (iid == nsIDOMHTMLDocument::kIID && html_)
    p = primary();
  else if (iid == nsIDOMDocumentView::kIID)
    p = static_cast<nsIDOMDocumentView*>(this);
  else if (iid == nsIDOMDocumentEvent::kIID)
    p = static_cast<nsIDOMDocumentEvent*>(this);
  else if (iid == nsIDOMEventTarget::kIID)
    p = static_cast<nsIDOMEventTarget*>(this);
  else if (iid == nsIDOMDocumentXBL_1_8::kIID && (ifaces() & iface_xbl18))
    p = static_cast<nsIDOMDocumentXBL_1_8*>(this);
  else if (iid == nsIDOMDocumentXBL_1_9::kIID && (ifaces() & iface_xbl19))
    p = static_cast<nsIDOMDocumentXBL_1_9*>(this);
  *result = p;
  if (!p) return NS_ERROR_NO_INTERFACE;
  AddRef();
  return NS_OK;
}

// --- nsIDOMDocument -------------------------------------------------------------------------

nsresult document_t::GetDocumentElement(nsIDOMElement** out) {
  DOCMODEL_CALL("nsIDOMDocument::GetDocumentElement");
  if (!out) return NS_ERROR_NULL_POINTER;
  element_t* e = document_element();
  *out = e ? static_cast<nsIDOMElement*>(e->primary()) : nullptr;
  // A document with no element child gives null and still returns NS_OK.
  if (*out) (*out)->AddRef();
  return NS_OK;
}

nsresult document_t::GetElementsByTagName(const nsAString& name, nsIDOMNodeList** out) {
  DOCMODEL_CALL("nsIDOMDocument::GetElementsByTagName");
  if (!out) return NS_ERROR_NULL_POINTER;
  std::vector<nsCOMPtr<nsIDOMNode>> nodes;
  // The list gets the elements found at this call, in document order.
  for (element_t* e : elements_by_tag(*this, xpcom::view_of(name))) nodes.emplace_back(e->dom_node());
  auto* list = new node_list_t(page_, std::move(nodes));
  *out = list;
  list->AddRef();
  return NS_OK;
}

nsresult document_t::GetElementById(const nsAString& id, nsIDOMElement** out) {
  DOCMODEL_CALL("nsIDOMDocument::GetElementById");
  if (!out) return NS_ERROR_NULL_POINTER;
  element_t* e = element_by_id(xpcom::view_of(id));
  *out = e ? static_cast<nsIDOMElement*>(e->primary()) : nullptr;
  if (*out) (*out)->AddRef();
  return NS_OK;
}

nsresult document_t::CreateElement(const nsAString& tag, nsIDOMElement** out) {
  DOCMODEL_CALL("nsIDOMDocument::CreateElement");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = nullptr;
  // An empty tag is refused. Any other tag makes a detached element, and the caller receives the
  // one reference taken below.
  if (tag.IsEmpty()) return 0x80530005u;  // not a valid name
  auto* e = new element_t(page_, this, std::u16string(xpcom::view_of(tag)), html_);
  *out = static_cast<nsIDOMElement*>(e->primary());
  (*out)->AddRef();
  return NS_OK;
}

nsresult document_t::GetURL(nsAString& out) {
  DOCMODEL_CALL("nsIDOMHTMLDocument::GetURL");
  return set_out(out, url_);
}

nsresult document_t::GetTitle(nsAString& out) {
  DOCMODEL_CALL("nsIDOMHTMLDocument::GetTitle");
  std::u16string title;
  auto titles = elements_by_tag(*this, u"title");
  // The title is the text children of the first title element, joined. Text inside nested elements
  // is not included, and a document with no title gives an empty string.
  if (!titles.empty())
    for (node_t* c : titles.front()->children())
      if (c->kind() == node_kind_t::text) title += c->text();
  return set_out(out, title);
}

nsresult document_t::GetDefaultView(nsIDOMAbstractView** out) {
  DOCMODEL_CALL("nsIDOMDocumentView::GetDefaultView");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = static_cast<nsIDOMAbstractView*>(window_);
  (*out)->AddRef();
  return NS_OK;
}

nsresult document_t::CreateEvent(const nsAString& type, nsIDOMEvent** out) {
  DOCMODEL_CALL("nsIDOMDocumentEvent::CreateEvent");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = nullptr;
  std::u16string_view t = xpcom::view_of(type);
  // "KeyboardEvent" and "KeyEvents" make a keyboard event, in any letter case. The names in
  // kOthers make a plain event. Any other name is refused before anything is logged.
  bool keyboard = platform::iequals_ascii(t, u"KeyboardEvent") || platform::iequals_ascii(t, u"KeyEvents");
  static constexpr std::u16string_view kOthers[] = {u"Events",      u"Event",      u"HTMLEvents", u"UIEvents",
                                                    u"UIEvent",     u"MouseEvents", u"MouseEvent"};
  bool known = keyboard;
  for (auto o : kOthers) known = known || platform::iequals_ascii(t, o);
  if (!known) return kNotSupported;
  action_t a;
  a.kind = action_kind_t::create_event;
  a.target = "document";
  a.serial = serial_;
  a.document = platform::utf16_to_utf8(url_);
  // The logged name keeps the caller's spelling, so "keyboardevent" is logged as written.
  a.name = platform::utf16_to_utf8(t);
  page_->log(std::move(a));
  auto* ev = new event_t(page_, std::u16string(t), keyboard);
  *out = static_cast<nsIDOMKeyEvent*>(ev);
  (*out)->AddRef();
  return NS_OK;
}

nsresult document_t::DispatchEvent(nsIDOMEvent* event, PRBool* out) {
  DOCMODEL_CALL("nsIDOMEventTarget::DispatchEvent");
  if (!out || !event) return NS_ERROR_NULL_POINTER;
  event_t* ev = event_of(event);
  // Only events made by this model are accepted. An event whose type is still empty is refused
  // with its own status.
  if (!ev) return NS_ERROR_INVALID_ARG;
  if (ev->type().empty()) return 0x80530FFFu;
  action_t a;
  a.kind = action_kind_t::dispatch_event;
  a.target = "document";
  a.serial = serial_;
  a.document = platform::utf16_to_utf8(url_);
  a.name = platform::utf16_to_utf8(ev->type());
  // The event's fields are copied into the action. Nothing is delivered to listeners here: the
  // dispatch is only logged, and *out always reports PR_TRUE.
  a.event = ev->fields();
  page_->log(std::move(a));
  *out = PR_TRUE;
  return NS_OK;
}

nsresult document_t::GetAnonymousElementByAttribute(nsIDOMElement* element, const nsAString& name,
                                                    const nsAString& value, nsIDOMElement** out) {
  DOCMODEL_CALL("nsIDOMDocumentXBL::GetAnonymousElementByAttribute");
  if (!out || !element) return NS_ERROR_NULL_POINTER;
  *out = nullptr;
  node_t* n = node_of(element);
  element_t* e = n ? n->as_element() : nullptr;
  // The element must belong to this document.
  if (!e || &e->owner() != this) return NS_ERROR_INVALID_ARG;
  // Only the element's anonymous input is searched. No anonymous input, or an attribute that
  // differs, leaves *out null and still returns NS_OK.
  element_t* anon = e->anonymous_input();
  if (!anon) return NS_OK;
  auto v = anon->attribute(xpcom::view_of(name));
  if (v && *v == xpcom::view_of(value)) {
    *out = static_cast<nsIDOMElement*>(anon->primary());
    (*out)->AddRef();
  }
  return NS_OK;
}

}  // namespace docmodel
