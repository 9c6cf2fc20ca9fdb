/*
 * Implements the model element: builder calls that grow a tree, attribute storage, form-control
 * state (value, checked state, selected index), cached facts about whether an element is in a
 * document and hidden, a synthetic layout box, markup serialisation, and the XPCOM methods scripts
 * call. Each interface method first records itself with DOCMODEL_CALL; the ones that change state
 * also log an action to the page. Attribute changes call page_->tree_changed(), which moves the
 * page's tree generation on; markup_facts() caches per element against that generation, so any
 * tree change must go through tree_changed for the cached facts to be rebuilt.
 */
#include "docmodel/element.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "docmodel/document.h"
#include "docmodel/event.h"
#include "docmodel/lists.h"
#include "docmodel/text_node.h"
#include "docmodel/window.h"
#include "platform/utf.h"
#include "xpcom/ns_string.h"

namespace docmodel {

namespace {

using platform::utf8_to_utf16;

// Maps a lower-cased tag to the kinds the element treats specially. For a non-HTML (XUL) element
// only "textbox" is recognised, so a XUL "input" is tag_kind_t::other; for HTML, "INPUT" arrives
// lowered and becomes input.
tag_kind_t kind_of(std::u16string_view lower, bool html) {
  if (!html) return lower == u"textbox" ? tag_kind_t::textbox : tag_kind_t::other;
  if (lower == u"input") return tag_kind_t::input;
  if (lower == u"select") return tag_kind_t::select;
  if (lower == u"form") return tag_kind_t::form;
  if (lower == u"frame") return tag_kind_t::frame;
  if (lower == u"iframe") return tag_kind_t::iframe;
  if (lower == u"option") return tag_kind_t::option;
  return tag_kind_t::other;
}

// HTML elements that markup_into writes as an opening tag alone, skipping children and the closing
// tag.
bool is_void_tag(std::u16string_view lower) {
  static constexpr std::u16string_view kVoid[] = {u"area", u"base", u"br",   u"col",   u"embed", u"hr",
                                                 u"img",  u"input", u"link", u"meta", u"param", u"source",
                                                 u"track", u"wbr"};
  for (auto v : kVoid)
    if (v == lower) return true;
  return false;
}

// A CSS declaration list contains "property:value" (spaces and case ignored).
bool style_has(std::u16string_view style, std::u16string_view property, std::u16string_view value) {
  // Drops all whitespace and lower-cases ASCII letters, then looks for "property:value" with a
  // ';', '{' or the start before it and a ';', '!' or the end after it. "Display: None !important"
  // compacts to "display:none!important" and matches; "display:none-x" and "mydisplay:none" do
  // not. The needle is not lowered, so callers pass property and value in lower case without
  // spaces.
  std::u16string compact;
  compact.reserve(style.size());
  for (char16_t c : style) {
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') continue;
    compact += (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
  }
  std::u16string needle = std::u16string(property) + u":" + std::u16string(value);
  std::size_t pos = 0;
  while ((pos = compact.find(needle, pos)) != std::u16string::npos) {
    bool starts = pos == 0 || compact[pos - 1] == u';' || compact[pos - 1] == u'{';
    std::size_t end = pos + needle.size();
    bool ends = end == compact.size() || compact[end] == u';' || compact[end] == u'!';
    if (starts && ends) return true;
    pos = end;
  }
  return false;
}

// In attribute mode the value sits inside double quotes, so '"' is escaped and '<' '>' are kept;
// text mode does the reverse. '&' and U+00A0 are escaped in both modes.
void escape_into(std::u16string& out, std::u16string_view text, bool attribute) {
  for (char16_t c : text) {
    switch (c) {
      case u'&':
        out += u"&amp;";
        break;
      case u'<':
        if (attribute) out += c;
        else out += u"&lt;";
        break;
      case u'>':
        if (attribute) out += c;
        else out += u"&gt;";
        break;
      case u'"':
        if (attribute) out += u"&quot;";
        else out += c;
        break;
      case u'\u00A0':
        out += u"&nbsp;";
        break;
      default:
        out += c;
    }
  }
}

// Past this depth an element's children are left out, but its opening and closing tags are still
// written.
constexpr int kMaxMarkupDepth = 512;
// Bounds the walk up offset parents in client_rect, so a chain of offset parents that loops back
// on itself stops after this many steps.
constexpr int kMaxOffsetChain = 4096;

// HTML tags are written lower-cased and XUL tags as stored; attributes follow in stored order.
// With with_children false an element is written as its opening and closing tag only. Comment text
// is written unescaped, and node kinds other than element, text and comment add nothing.
void markup_into(std::u16string& out, const node_t& node, bool with_children, int depth) {
  if (const element_t* e = node.as_element()) {
    std::u16string tag = e->is_html() ? platform::ascii_lower(e->tag()) : e->tag();
    out += u'<';
    out += tag;
    for (const auto& a : e->attributes()) {
      out += u' ';
      out += a.name;
      out += u"=\"";
      escape_into(out, a.value, true);
      out += u'"';
    }
    out += u'>';
    if (e->is_html() && is_void_tag(tag)) return;
    if (with_children && depth < kMaxMarkupDepth)
      for (const node_t* c : e->children()) markup_into(out, *c, true, depth + 1);
    out += u"</";
    out += tag;
    out += u'>';
  } else if (node.kind() == node_kind_t::text) {
    escape_into(out, node.text(), false);
  } else if (node.kind() == node_kind_t::comment) {
    out += u"<!--";
    out += node.text();
    out += u"-->";
  }
}

}  // namespace

// The ordinal comes from the owner's counter, so it rises in creation order; box() uses it to
// stack default boxes. A XUL text box gets its inner input here, at construction.
element_t::element_t(page_core_t* page, document_t* owner, std::u16string tag, bool html)
    : dom_node_t(page, node_kind_t::element, owner), tag_(std::move(tag)), html_(html) {
  tag_lower_ = platform::ascii_lower(tag_);
  tag_kind_ = kind_of(tag_lower_, html_);
  ordinal_ = owner->next_ordinal();
  if (tag_kind_ == tag_kind_t::textbox) make_anonymous_input();
}

element_t::~element_t() = default;

// The inner input is given this parent but is never appended, so child walks and tag lists from
// the text box skip it; value() and box() recognise it through the parent's anonymous_. The
// attribute is pushed directly, bypassing set_attr_raw and its tree_changed call.
void element_t::make_anonymous_input() {
  anonymous_ = new element_t(page_, owner_, u"input", true);
  anonymous_->parent_ = this;  // reachable upwards, but not among the text box's children
  anonymous_->attrs_.push_back({u"anonid", u"input"});
}

// --- Builder --------------------------------------------------------------------------------

element_t& element_t::add(std::string_view tag, attr_list_t attrs) {
  // Takes HTML-ness from the owning document, whereas add_xul and add_html force it either way,
  // letting one tree mix both kinds. The element is appended before its attributes are set, so
  // each set() runs on an element already in the tree.
  auto* e = new element_t(page_, owner_, utf8_to_utf16(tag), owner_->is_html());
  append(e);
  for (const auto& [n, v] : attrs) e->set(n, v);
  return *e;
}

element_t& element_t::add_xul(std::string_view tag, attr_list_t attrs) {
  auto* e = new element_t(page_, owner_, utf8_to_utf16(tag), false);
  append(e);
  for (const auto& [n, v] : attrs) e->set(n, v);
  return *e;
}

element_t& element_t::add_html(std::string_view tag, attr_list_t attrs) {
  auto* e = new element_t(page_, owner_, utf8_to_utf16(tag), true);
  append(e);
  for (const auto& [n, v] : attrs) e->set(n, v);
  return *e;
}

// Returns the parent rather than the new node, so chained calls keep adding to the same element.
element_t& element_t::add_text(std::string_view text) {
  append(new text_node_t(page_, owner_, node_kind_t::text, utf8_to_utf16(text)));
  return *this;
}

element_t& element_t::add_comment(std::string_view text) {
  append(new text_node_t(page_, owner_, node_kind_t::comment, utf8_to_utf16(text)));
  return *this;
}

// Goes through set_attr_raw, so on an HTML element an existing attribute whose name differs only
// in case is overwritten instead of duplicated.
element_t& element_t::set(std::string_view name, std::string_view value) {
  set_attr_raw(utf8_to_utf16(name), utf8_to_utf16(value));
  return *this;
}

// The offset parent is kept as its serial, not a pointer; box() resolves it on each call and drops
// it if the node is gone, is in another document or is out of the tree. Serial 0 means none.
element_t& element_t::set_offsets(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                                  element_t* offset_parent) {
  layout_.has_offsets = true;
  layout_.left = left;
  layout_.top = top;
  layout_.width = width;
  layout_.height = height;
  layout_.offset_parent = offset_parent ? offset_parent->serial() : 0;
  return *this;
}

// Viewport-relative floats; box() turns them into document offsets by adding the owner's scroll.
element_t& element_t::set_rect(float left, float top, float right, float bottom) {
  layout_.has_rect = true;
  layout_.rect_left = left;
  layout_.rect_top = top;
  layout_.rect_right = right;
  layout_.rect_bottom = bottom;
  return *this;
}

// Replaces the whole layout, has_offsets and has_rect flags included.
element_t& element_t::set_layout(const layout_t& layout) {
  layout_ = layout;
  return *this;
}

element_t& element_t::answer(iface_set_t ifaces) {
  ifaces_ = ifaces;
  return *this;
}

// Only frame and iframe may host a document, and only one each; a second call throws rather than
// replacing the first. The new document is HTML and copies the owner's scale as it is at this
// moment; skeleton asks it for a body, which creates html, head and body.
document_t& element_t::attach_document(std::string_view url, bool skeleton) {
  if (tag_kind_ != tag_kind_t::frame && tag_kind_ != tag_kind_t::iframe)
    throw std::logic_error("only frame and iframe elements show documents");
  if (content_) throw std::logic_error("the frame already shows a document");
  document_t& doc = page_->new_document(utf8_to_utf16(url), this, true);
  doc.set_scale(owner_->scale());
  content_ = &doc;
  if (skeleton) doc.body();
  return doc;
}

// --- Inspection -----------------------------------------------------------------------------

element_t::attribute_t* element_t::find_attr(std::u16string_view name) noexcept {
  // HTML attribute names are kept in lower case, so a query in lower case (nearly every one)
  // compares exactly; only a query with capitals needs the comparison that ignores case.
  const bool exact =
      !html_ || std::none_of(name.begin(), name.end(), [](char16_t c) { return c >= u'A' && c <= u'Z'; });
  // Returns the first match in insertion order.
  for (auto& a : attrs_)
    if (exact ? a.name == name : platform::iequals_ascii(a.name, name)) return &a;
  return nullptr;
}

// The const overload reuses the non-const search, which changes nothing.
const element_t::attribute_t* element_t::find_attr(std::u16string_view name) const noexcept {
  return const_cast<element_t*>(this)->find_attr(name);
}

// Marks the tree changed before the lookup, even when the value is unchanged, so cached facts and
// the document's element order are rebuilt. A replaced attribute keeps its position and the
// spelling of its name.
void element_t::set_attr_raw(std::u16string_view name, std::u16string_view value) {
  page_->tree_changed();
  if (attribute_t* a = find_attr(name)) {
    a->value = value;
    return;
  }
  // HTML attribute names are kept in lower case, as an HTML parser stores them.
  attrs_.push_back({html_ ? platform::ascii_lower(name) : std::u16string(name), std::u16string(value)});
}

// Tells a missing attribute (nullopt) from an empty one, while attr() returns an empty string for
// both.
std::optional<std::u16string> element_t::attribute(std::u16string_view name) const {
  if (const attribute_t* a = find_attr(name)) return a->value;
  return std::nullopt;
}

std::string element_t::attr(std::string_view name) const {
  const attribute_t* a = find_attr(utf8_to_utf16(name));
  return a ? platform::utf16_to_utf8(a->value) : std::string();
}

// Precedence: a value set by script, then the value attribute, then (for a text box's inner input
// only) the text box's value attribute, else empty. With textbox value="abc", the inner input
// reads "abc" until SetValue stores its own value.
std::u16string element_t::value() const {
  if (value_) return *value_;
  if (const attribute_t* a = find_attr(u"value")) return a->value;
  // The inner input of a XUL text box starts with the text box's value.
  if (parent_ && parent_->is_element()) {
    const element_t* p = parent_->as_element();
    if (p->anonymous_ == this)
      if (const attribute_t* a = p->find_attr(u"value")) return a->value;
  }
  return {};
}

// A state set by SetChecked or Click wins; otherwise the mere presence of a checked attribute
// counts, so checked="false" still reads as checked.
bool element_t::checked() const { return checked_ ? *checked_ : find_attr(u"checked") != nullptr; }

// A stored index is checked against the current option count, so removing options can turn it into
// -1. Unset, the first option with a selected attribute wins; with three unmarked options the
// result is 0, or -1 when the list has a multiple attribute.
std::int32_t element_t::selected_index() const {
  std::vector<element_t*> opts = options();
  auto count = std::int32_t(opts.size());
  if (selected_) return *selected_ < count ? *selected_ : -1;
  for (std::int32_t i = 0; i < count; ++i)
    if (opts[std::size_t(i)]->find_attr(u"selected")) return i;
  // A single-selection list shows its first option when none is marked.
  if (!find_attr(u"multiple") && count > 0) return 0;
  return -1;
}

// Lower-cases the type and keeps it only if listed: type="CHECKBOX" gives "checkbox", type="email"
// or no type gives "text".
std::u16string element_t::input_type() const {
  static constexpr std::u16string_view kKnown[] = {u"text",  u"password", u"checkbox", u"radio",  u"submit",
                                                  u"image", u"reset",    u"button",   u"hidden", u"file"};
  const attribute_t* a = find_attr(u"type");
  if (!a) return u"text";
  std::u16string t = platform::ascii_lower(a->value);
  for (auto k : kKnown)
    if (k == t) return t;
  return u"text";
}

// An element's own interface set, else the page default, which decides which optional interfaces
// QueryInterface grants.
iface_set_t element_t::ifaces() const noexcept { return ifaces_ ? *ifaces_ : page_->default_ifaces; }

// Starts at the parent, so a form is never its own form; only HTML form ancestors count, and a
// text box's inner input finds its form through the text box.
element_t* element_t::form() const noexcept {
  for (node_t* p = parent_; p; p = p->parent()) {
    element_t* e = p->as_element();
    if (e && e->html_ && e->tag_kind_ == tag_kind_t::form) return e;
  }
  return nullptr;
}

// Every option below this element at any depth, in document order.
std::vector<element_t*> element_t::options() const { return owner_->elements_by_tag(*this, u"option"); }

// Unlike input_type, compares the raw attribute ignoring case, so an unlisted type such as "email"
// matches only itself.
bool element_t::is_input_of_type(std::u16string_view type) const noexcept {
  if (!html_ || tag_kind_ != tag_kind_t::input) return false;
  const attribute_t* a = find_attr(u"type");
  return a && platform::iequals_ascii(a->value, type);
}

// Judges the element's own markup only; inheritance from ancestors happens in markup_facts. A
// hidden attribute hides whatever its value, and for XUL elements only that attribute and the
// inline style count.
bool element_t::markup_hides() const noexcept {
  static constexpr std::u16string_view kNeverDrawn[] = {u"head",  u"script", u"style",   u"title",
                                                       u"meta",  u"link",   u"noscript", u"template"};
  if (html_)
    for (auto t : kNeverDrawn)
      if (tag_lower_ == t) return true;
  if (find_attr(u"hidden")) return true;
  if (const attribute_t* s = find_attr(u"style"))
    return style_has(s->value, u"display", u"none") || style_has(s->value, u"visibility", u"hidden");
  return false;
}

const element_t::markup_facts_t& element_t::markup_facts() const {
  // Facts stay valid while their generation equals the page's; any tree_changed makes every
  // element's facts stale at once.
  const std::uint64_t now = page_->tree_generation();
  if (facts_.generation == now) return facts_;
  // Up to the nearest ancestor whose facts are current, then down again: siblings share their
  // ancestors' work, and no depth of page recurses.
  thread_local std::vector<const element_t*> pending;
  // One buffer per thread, reused across calls to avoid reallocating; it is cleared first, so
  // left-over entries never leak into this walk.
  pending.clear();
  markup_facts_t above;  // detached: neither connected nor hidden by anything above
  for (const element_t* e = this;;) {
    pending.push_back(e);
    const node_t* p = e->parent_;
    if (!p) break;
    // A non-element parent ends the walk: only a document parent makes the chain connected.
    if (!p->is_element()) {
      above.connected = p->kind() == node_kind_t::document;
      break;
    }
    e = p->as_element();
    if (e->facts_.generation == now) {
      above = e->facts_;
      break;
    }
  }
  // Fills from the top down, each element inheriting hidden from above. With body current and
  // visible, a div with style display:none and a span inside it, pending is [span, div]; the div
  // becomes hidden and the span inherits it.
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    markup_facts_t& facts = (*it)->facts_;
    facts.generation = now;
    facts.connected = above.connected;
    facts.hidden = above.hidden || (*it)->markup_hides();
    above = facts;
  }
  return facts_;
}

// A hidden-type input counts as hidden in itself, but this flag is not passed down through
// markup_facts.
bool element_t::hidden_by_markup() const { return is_input_of_type(u"hidden") || markup_facts().hidden; }

element_t::box_t element_t::box() const {
  box_t b;
  // Order of precedence: out of the tree gives an empty box; explicit offsets come next and apply
  // even to hidden elements; then hidden elements get an empty box; then a text box's inner input;
  // then a client rect; then the default stacking.
  if (!markup_facts().connected) return b;  // a node outside the tree has no layout
  if (layout_.has_offsets) {
    b.left = layout_.left;
    b.top = layout_.top;
    b.width = layout_.width;
    b.height = layout_.height;
    if (layout_.offset_parent) {
      node_t* p = page_->node(layout_.offset_parent);
      element_t* pe = p ? p->as_element() : nullptr;
      // The stored offset parent is dropped unless it still resolves to a connected element of the
      // same document.
      if (pe && &pe->owner() == owner_ && pe->markup_facts().connected) b.offset_parent = pe;
    }
    return b;
  }
  if (hidden_by_markup()) return b;
  // An inner input copies the text box's size at offset 0,0, and names the text box as offset
  // parent only when that box has a size.
  if (parent_ && parent_->is_element() && parent_->as_element()->anonymous_ == this) {
    // The inner input of a text box fills it.
    box_t outer = parent_->as_element()->box();
    b.width = outer.width;
    b.height = outer.height;
    b.offset_parent = outer.width || outer.height ? parent_->as_element() : nullptr;
    return b;
  }
  if (layout_.has_rect) {
    // The rect is viewport-relative, so the scroll is added: rect_left 10.4 with scroll_x 100
    // gives left 110, with no offset parent.
    b.left = std::int32_t(std::lround(layout_.rect_left)) + owner_->scroll_x();
    b.top = std::int32_t(std::lround(layout_.rect_top)) + owner_->scroll_y();
    b.width = std::int32_t(std::lround(layout_.rect_right - layout_.rect_left));
    b.height = std::int32_t(std::lround(layout_.rect_bottom - layout_.rect_top));
    return b;
  }
  // A small box, each element below the one before it.
  b.left = 8;
  // Each element sits 24 pixels below the one created before it: ordinal 3 gives top 8 + 72 = 80;
  // the ordinal wraps at 100000, so 100003 gives 80 as well.
  b.top = 8 + 24 * std::int32_t(ordinal_ % 100000);
  b.width = 150;
  b.height = 20;
  const attribute_t* type = html_ && tag_kind_ == tag_kind_t::input ? find_attr(u"type") : nullptr;
  if (type) {
    auto is = [&](std::u16string_view known) { return platform::iequals_ascii(type->value, known); };
    // Checkboxes and radios are 13 by 13, buttons 60 wide; any other type keeps 150 by 20.
    if (is(u"checkbox") || is(u"radio")) b.width = b.height = 13;
    if (is(u"submit") || is(u"button") || is(u"reset") || is(u"image")) b.width = 60;
  }
  return b;
}

void element_t::client_rect(float& left, float& top, float& right, float& bottom) const {
  // An explicit rect is returned unrounded, which box() would have rounded and moved by the
  // scroll.
  if (layout_.has_rect && markup_facts().connected) {
    left = layout_.rect_left;
    top = layout_.rect_top;
    right = layout_.rect_right;
    bottom = layout_.rect_bottom;
    return;
  }
  box_t b = box();
  left = top = right = bottom = 0;
  // An empty box with no offset parent (detached or hidden) yields all zeros.
  if (b.width == 0 && b.height == 0 && !b.offset_parent) return;
  // 64-bit sums keep a long chain of 32-bit offsets from overflowing.
  std::int64_t x = b.left, y = b.top;
  int steps = 0;
  for (element_t* p = b.offset_parent; p && steps < kMaxOffsetChain; ++steps) {
    box_t pb = p->box();
    x += pb.left;
    y += pb.top;
    p = pb.offset_parent;
  }
  // Offsets summed up the chain, less the scroll: left 20 under a parent at 8 with no further
  // parent, scroll_x 5, gives 23.
  left = float(x - owner_->scroll_x());
  top = float(y - owner_->scroll_y());
  right = left + float(b.width);
  bottom = top + float(b.height);
}

std::u16string element_t::outer_markup(bool with_children) const {
  std::u16string out;
  markup_into(out, *this, with_children, 0);
  return out;
}

// Copies attributes, value, checked state and interface set, but not the selected index, layout,
// children or hosted document. The copy takes a fresh ordinal from the target owner, and a XUL
// text box gets a new inner input from the constructor.
element_t* element_t::clone_shallow(document_t* owner) const {
  auto* e = new element_t(page_, owner, tag_, html_);
  e->attrs_ = attrs_;
  e->value_ = value_;
  e->checked_ = checked_;
  e->ifaces_ = ifaces_;
  return e;
}

// Tags the action with the element's locator, serial and the owner's URL, so each log entry says
// where it happened.
void element_t::log(action_kind_t kind, std::string name, std::string value, std::int32_t number) {
  action_t a;
  a.kind = kind;
  a.target = locator();
  a.serial = serial_;
  a.document = platform::utf16_to_utf8(owner_->url());
  a.name = std::move(name);
  a.value = std::move(value);
  a.number = number;
  page_->log(std::move(a));
}

// Unnamed radios form no group. The search covers the form, or the whole document when there is no
// form, and clears only radios in the same form (or none) whose name matches exactly, case
// included. Clearing sets the stored state, which then outranks a checked attribute.
void element_t::uncheck_radio_group() {
  const attribute_t* name = find_attr(u"name");
  if (!name || name->value.empty()) return;
  element_t* my_form = form();
  const node_t& scope = my_form ? static_cast<const node_t&>(*my_form) : static_cast<const node_t&>(*owner_);
  for (element_t* e : owner_->elements_by_tag(scope, u"input")) {
    if (e == this || e->input_type() != u"radio" || e->form() != my_form) continue;
    const attribute_t* n = e->find_attr(u"name");
    if (n && n->value == name->value) e->checked_ = false;
  }
}

// The any flag stands for the "*" query and matches every tag.
bool element_t::name_matches(std::u16string_view query_lower, bool any) const noexcept {
  return any || tag_lower_ == query_lower;
}

// --- nsISupports ----------------------------------------------------------------------------

nsresult element_t::QueryInterface(const nsIID& iid, void** result) {
  // The model's own node pointer is returned without AddRef, so a caller must not Release it.
  if (!result) return NS_ERROR_NULL_POINTER;
  if (iid == kModelNodeIID) {
    *result = static_cast<node_t*>(this);
    return NS_OK;
  }
  void* p = nullptr;
  // Optional interfaces are granted only when the element's interface set includes their bit.
  iface_set_t versions = ifaces();
  if (iid == nsISupports::kIID || iid == nsIDOMNode::kIID || iid == nsIDOMElement::kIID) {
    p = static_cast<nsIDOMElement*>(primary());
  } else if (iid == nsIDOMEventTarget::kIID) {
    p = static_cast<nsIDOMEventTarget*>(this);
  } else if (iid == nsIDOMNSElement::kIID) {
    if (versions & iface_nselement) p = static_cast<nsIDOMNSElement*>(this);
  } else if (html_) {
    if (iid == nsIDOMHTMLElement::kIID) p = static_cast<nsIDOMHTMLElement*>(primary());
    else if (iid == nsIDOMHTMLInputElement::kIID && tag_kind_ == tag_kind_t::input) p = primary();
    else if (iid == nsIDOMHTMLSelectElement::kIID && tag_kind_ == tag_kind_t::select)
      p = static_cast<nsIDOMHTMLSelectElement*>(this);
    else if (iid == nsIDOMHTMLFormElement::kIID && tag_kind_ == tag_kind_t::form)
      p = static_cast<nsIDOMHTMLFormElement*>(this);
    else if (iid == nsIDOMHTMLFrameElement::kIID && tag_kind_ == tag_kind_t::frame)
      p = static_cast<nsIDOMHTMLFrameElement*>(this);
    else if (iid == nsIDOMHTMLIFrameElement::kIID && tag_kind_ == tag_kind_t::iframe)
      p = static_cast<nsIDOMHTMLIFrameElement*>(this);
    else if (iid == nsIDOMNSHTMLElement_1_8::kIID && (versions & iface_nshtml18))
      p = static_cast<nsIDOMNSHTMLElement_1_8*>(this);
    else if (iid == nsIDOMNSHTMLElement_1_9::kIID && (versions & iface_nshtml19))
      p = static_cast<nsIDOMNSHTMLElement_1_9*>(this);
    else if (iid == nsIDOMNSHTMLElement_1_9_1::kIID && (versions & iface_nshtml191))
      p = static_cast<nsIDOMNSHTMLElement_1_9_1*>(this);
  }
  *result = p;
  // On failure result is left null; a reference is added only on success.
  if (!p) return NS_ERROR_NO_INTERFACE;
  AddRef();
  return NS_OK;
}

// --- nsIDOMElement --------------------------------------------------------------------------

nsresult element_t::GetTagName(nsAString& out) {
  DOCMODEL_CALL("nsIDOMElement::GetTagName");
  // HTML tag names come back upper-cased, XUL names as stored.
  return set_out(out, html_ ? ascii_upper(tag_) : tag_);
}

nsresult element_t::GetAttribute(const nsAString& name, nsAString& out) {
  DOCMODEL_CALL("nsIDOMElement::GetAttribute");
  const attribute_t* a = find_attr(xpcom::view_of(name));
  return set_out(out, a ? std::u16string_view(a->value) : std::u16string_view());
}

nsresult element_t::SetAttribute(const nsAString& name, const nsAString& value) {
  DOCMODEL_CALL("nsIDOMElement::SetAttribute");
  if (name.IsEmpty()) return 0x80530005u;  // not a valid attribute name
  set_attr_raw(xpcom::view_of(name), xpcom::view_of(value));
  // The action is logged after the change, and only for a non-empty name.
  log(action_kind_t::set_attribute, xpcom::utf8_of(name), xpcom::utf8_of(value));
  return NS_OK;
}

nsresult element_t::RemoveAttribute(const nsAString& name) {
  DOCMODEL_CALL("nsIDOMElement::RemoveAttribute");
  attribute_t* a = find_attr(xpcom::view_of(name));
  if (!a) return NS_OK;
  // The pointer from find_attr gives the index to erase; an absent attribute returns success with
  // no change and no log.
  attrs_.erase(attrs_.begin() + (a - attrs_.data()));
  page_->tree_changed();
  log(action_kind_t::remove_attribute, xpcom::utf8_of(name));
  return NS_OK;
}

nsresult element_t::HasAttribute(const nsAString& name, PRBool* out) {
  DOCMODEL_CALL("nsIDOMElement::HasAttribute");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = PRBool(find_attr(xpcom::view_of(name)) != nullptr);
  return NS_OK;
}

nsresult element_t::GetElementsByTagName(const nsAString& name, nsIDOMNodeList** out) {
  DOCMODEL_CALL("nsIDOMElement::GetElementsByTagName");
  if (!out) return NS_ERROR_NULL_POINTER;
  std::vector<nsCOMPtr<nsIDOMNode>> nodes;
  // The name is passed on unchanged, and the list is built once from the elements found now.
  for (element_t* e : owner_->elements_by_tag(*this, xpcom::view_of(name))) nodes.emplace_back(e->dom_node());
  auto* list = new node_list_t(page_, std::move(nodes));
  *out = list;
  list->AddRef();
  return NS_OK;
}

// --- nsIDOMHTMLElement ----------------------------------------------------------------------

nsresult element_t::GetId(nsAString& out) {
  DOCMODEL_CALL("nsIDOMHTMLElement::GetId");
  const attribute_t* a = find_attr(u"id");
  return set_out(out, a ? std::u16string_view(a->value) : std::u16string_view());
}

nsresult element_t::SetId(const nsAString& id) {
  DOCMODEL_CALL("nsIDOMHTMLElement::SetId");
  set_attr_raw(u"id", xpcom::view_of(id));
  log(action_kind_t::set_attribute, "id", xpcom::utf8_of(id));
  return NS_OK;
}

nsresult element_t::GetClassName(nsAString& out) {
  DOCMODEL_CALL("nsIDOMHTMLElement::GetClassName");
  const attribute_t* a = find_attr(u"class");
  return set_out(out, a ? std::u16string_view(a->value) : std::u16string_view());
}

// --- Controls and frames ------------------------------------------------------------------------
// Methods shared by several element interfaces are counted under the interface of the
// element's own kind.

nsresult element_t::GetForm(nsIDOMHTMLFormElement** out) {
  if (tag_kind_ == tag_kind_t::select) DOCMODEL_CALL("nsIDOMHTMLSelectElement::GetForm");
  else DOCMODEL_CALL("nsIDOMHTMLInputElement::GetForm");
  if (!out) return NS_ERROR_NULL_POINTER;
  element_t* f = form();
  *out = f ? static_cast<nsIDOMHTMLFormElement*>(f) : nullptr;
  if (*out) (*out)->AddRef();
  return NS_OK;
}

nsresult element_t::GetType(nsAString& out) {
  DOCMODEL_CALL("nsIDOMHTMLInputElement::GetType");
  return set_out(out, input_type());
}

nsresult element_t::GetName(nsAString& out) {
  switch (tag_kind_) {
    case tag_kind_t::select:
      DOCMODEL_CALL("nsIDOMHTMLSelectElement::GetName");
      break;
    case tag_kind_t::form:
      DOCMODEL_CALL("nsIDOMHTMLFormElement::GetName");
      break;
    case tag_kind_t::frame:
    case tag_kind_t::iframe:
      DOCMODEL_CALL("nsIDOMHTMLFrameElement::GetName");
      break;
    default:
      DOCMODEL_CALL("nsIDOMHTMLInputElement::GetName");
  }
  const attribute_t* a = find_attr(u"name");
  return set_out(out, a ? std::u16string_view(a->value) : std::u16string_view());
}

nsresult element_t::GetValue(nsAString& out) {
  DOCMODEL_CALL("nsIDOMHTMLInputElement::GetValue");
  return set_out(out, value());
}

nsresult element_t::SetValue(const nsAString& v) {
  DOCMODEL_CALL("nsIDOMHTMLInputElement::SetValue");
  // Stored apart from the attribute, so later reads prefer it; no tree change is signalled, as
  // neither markup facts nor element order depend on it.
  value_ = std::u16string(xpcom::view_of(v));
  log(action_kind_t::set_value, {}, xpcom::utf8_of(v));
  return NS_OK;
}

nsresult element_t::GetChecked(PRBool* out) {
  DOCMODEL_CALL("nsIDOMHTMLInputElement::GetChecked");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = PRBool(checked());
  return NS_OK;
}

nsresult element_t::SetChecked(PRBool c) {
  DOCMODEL_CALL("nsIDOMHTMLInputElement::SetChecked");
  // Checking a radio clears the rest of its group; unchecking touches only this element.
  checked_ = c != 0;
  if (c && input_type() == u"radio") uncheck_radio_group();
  log(action_kind_t::set_checked, {}, {}, c ? 1 : 0);
  return NS_OK;
}

nsresult element_t::Focus() {
  if (tag_kind_ == tag_kind_t::select) DOCMODEL_CALL("nsIDOMHTMLSelectElement::Focus");
  else DOCMODEL_CALL("nsIDOMHTMLInputElement::Focus");
  log(action_kind_t::focus);
  return NS_OK;
}

nsresult element_t::Click() {
  DOCMODEL_CALL("nsIDOMHTMLInputElement::Click");
  // Logged before the state changes. A checkbox flips from its effective state, attribute
  // included; a radio always ends up checked and clears its group.
  log(action_kind_t::click);
  // The default actions a click has on the control's own state.
  std::u16string t = input_type();
  if (t == u"checkbox") checked_ = !checked();
  if (t == u"radio") {
    checked_ = true;
    uncheck_radio_group();
  }
  return NS_OK;
}

nsresult element_t::GetMultiple(PRBool* out) {
  DOCMODEL_CALL("nsIDOMHTMLSelectElement::GetMultiple");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = PRBool(find_attr(u"multiple") != nullptr);
  return NS_OK;
}

nsresult element_t::GetSelectedIndex(PRInt32* out) {
  DOCMODEL_CALL("nsIDOMHTMLSelectElement::GetSelectedIndex");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = selected_index();
  return NS_OK;
}

nsresult element_t::SetSelectedIndex(PRInt32 index) {
  DOCMODEL_CALL("nsIDOMHTMLSelectElement::SetSelectedIndex");
  auto count = std::int32_t(options().size());
  // An index outside the options clears the selection, as the engine does.
  selected_ = index >= 0 && index < count ? index : -1;
  // Logs the stored index, so index 5 with three options is logged as -1.
  log(action_kind_t::set_selected_index, {}, {}, *selected_);
  return NS_OK;
}

nsresult element_t::GetLength(PRUint32* out) {
  DOCMODEL_CALL("nsIDOMHTMLSelectElement::GetLength");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = PRUint32(options().size());
  return NS_OK;
}

nsresult element_t::GetOptions(nsIDOMHTMLOptionsCollection** out) {
  DOCMODEL_CALL("nsIDOMHTMLSelectElement::GetOptions");
  if (!out) return NS_ERROR_NULL_POINTER;
  std::vector<nsCOMPtr<nsIDOMNode>> nodes;
  // Built once from the options present now.
  for (element_t* e : options()) nodes.emplace_back(e->dom_node());
  auto* c = new options_collection_t(page_, std::move(nodes));
  *out = c;
  c->AddRef();
  return NS_OK;
}

nsresult element_t::GetAction(nsAString& out) {
  DOCMODEL_CALL("nsIDOMHTMLFormElement::GetAction");
  const attribute_t* a = find_attr(u"action");
  return set_out(out, a ? std::u16string_view(a->value) : std::u16string_view());
}

nsresult element_t::GetContentDocument(nsIDOMDocument** out) {
  if (tag_kind_ == tag_kind_t::iframe) DOCMODEL_CALL("nsIDOMHTMLIFrameElement::GetContentDocument");
  else DOCMODEL_CALL("nsIDOMHTMLFrameElement::GetContentDocument");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = content_ ? static_cast<nsIDOMDocument*>(content_->primary()) : nullptr;
  if (*out) (*out)->AddRef();
  return NS_OK;
}

nsresult element_t::GetSrc(nsAString& out) {
  DOCMODEL_CALL("nsIDOMHTMLFrameElement::GetSrc");
  const attribute_t* a = find_attr(u"src");
  return set_out(out, a ? std::u16string_view(a->value) : std::u16string_view());
}

// --- Layout ---------------------------------------------------------------------------------

nsresult element_t::GetOffsetTop(PRInt32* out) {
  DOCMODEL_CALL("nsIDOMNSHTMLElement::GetOffsetTop");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = box().top;
  return NS_OK;
}

nsresult element_t::GetOffsetLeft(PRInt32* out) {
  DOCMODEL_CALL("nsIDOMNSHTMLElement::GetOffsetLeft");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = box().left;
  return NS_OK;
}

nsresult element_t::GetOffsetWidth(PRInt32* out) {
  DOCMODEL_CALL("nsIDOMNSHTMLElement::GetOffsetWidth");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = box().width;
  return NS_OK;
}

nsresult element_t::GetOffsetHeight(PRInt32* out) {
  DOCMODEL_CALL("nsIDOMNSHTMLElement::GetOffsetHeight");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = box().height;
  return NS_OK;
}

nsresult element_t::GetOffsetParent(nsIDOMElement** out) {
  DOCMODEL_CALL("nsIDOMNSHTMLElement::GetOffsetParent");
  if (!out) return NS_ERROR_NULL_POINTER;
  element_t* p = box().offset_parent;
  *out = p ? static_cast<nsIDOMElement*>(p->primary()) : nullptr;
  if (*out) (*out)->AddRef();
  return NS_OK;
}

nsresult element_t::GetInnerHTML(nsAString& out) {
  DOCMODEL_CALL("nsIDOMNSHTMLElement::GetInnerHTML");
  std::u16string markup;
  // Only the children are written, each starting at depth 0.
  for (const node_t* c : children_) markup_into(markup, *c, true, 0);
  return set_out(out, markup);
}

nsresult element_t::GetBoundingClientRect(nsIDOMClientRect** out) {
  DOCMODEL_CALL("nsIDOMNSElement::GetBoundingClientRect");
  if (!out) return NS_ERROR_NULL_POINTER;
  float l, t, r, b;
  client_rect(l, t, r, b);
  auto* rect = new client_rect_t(page_, l, t, r, b);
  *out = rect;
  rect->AddRef();
  return NS_OK;
}

nsresult element_t::DispatchEvent(nsIDOMEvent* event, PRBool* out) {
  DOCMODEL_CALL("nsIDOMEventTarget::DispatchEvent");
  // An event not made by this model gives invalid-arg, and one whose type was never set returns an
  // error before anything is logged.
  if (!out || !event) return NS_ERROR_NULL_POINTER;
  event_t* ev = event_of(event);
  if (!ev) return NS_ERROR_INVALID_ARG;
  if (ev->type().empty()) return 0x80530FFFu;  // an event that was never initialised
  action_t a;
  a.kind = action_kind_t::dispatch_event;
  a.target = locator();
  a.serial = serial_;
  a.document = platform::utf16_to_utf8(owner_->url());
  a.name = platform::utf16_to_utf8(ev->type());
  // Unlike log(), the entry also carries the event's fields. The event is only recorded, and on
  // success out is always set true.
  a.event = ev->fields();
  page_->log(std::move(a));
  *out = PR_TRUE;
  return NS_OK;
}

}  // namespace docmodel
