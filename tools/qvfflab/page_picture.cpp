/*
 * Works out where a page's documents, elements and controls lie, so that a picture of the page can
 * be drawn, and marks what a fill-in wrote and how it submitted. page_geometry_t sets each frame
 * document's origin from its host frame element, parents before children, and place() gives an
 * element's rectangle and whether that rectangle is relative to its frame. page_picture builds the
 * picture from the geometry and the controls. read_fill_log reads the page's recorded actions from
 * a given position, and mark_fill attaches them to controls by node serial, or to a separate
 * target. Written values are hidden unless show_values is set, and password values are never shown
 * in marks or records.
 */
#include "qvfflab/page_picture.h"

#include <algorithm>
#include <functional>

#include "docmodel/node.h"
#include "include_extension/controls/ControlKey.h"
#include "include_extension/controls/ControlKind.h"
#include "include_extension/dom/DOMNSHTMLElement.h"
#include "platform/utf.h"
#include "qvfflab/page_json.h"

namespace qvfflab::picture {

namespace {

using qvext::controls::ffcontrols;
using qvext::dom::dom_rect_t;

// The widest border a frame element is taken to have; a larger difference between the frame
// and its document is a scroll bar, not a border.
constexpr std::int32_t kMaxFrameBorder = 4;
// How much of an element's own text an outline shows.
constexpr std::size_t kOutlineText = 48;

rect_t to_rect(const dom_rect_t& r) { return {r.left, r.top, r.right, r.bottom}; }

// An element's own text (its text children), blanks collapsed, shortened.
std::string own_text(const docmodel::element_t& e) {
  std::u16string text;
  if (e.tag_kind() == docmodel::tag_kind_t::input) {
    // The caption of a button is its value; no other input's value is drawn.
    const std::u16string type = e.input_type();
    if (type == u"submit" || type == u"button" || type == u"reset") text = e.attribute(u"value").value_or(u"");
  } else {
    // Only direct text children count, since nested elements get outlines of their own. A space
    // follows each child so that neighbouring texts don't join.
    for (const docmodel::node_t* c : e.children())
      if (c->kind() == docmodel::node_kind_t::text) text += c->text() + u" ";
  }
  std::string out;
  bool blank = true;
  // Runs of ASCII blanks become one space. Leading blanks are dropped because blank starts true,
  // and a trailing space is removed below, so "  Sign\n in " gives "Sign in".
  for (char c : platform::utf16_to_utf8(text)) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    if (space) {
      if (!blank) out += ' ';
      blank = true;
    } else {
      out += c;
      blank = false;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // The cut starts at 48 bytes and moves back over UTF-8 continuation bytes (10xxxxxx) to a
  // character start. If "é" starts at byte 47, byte 48 is its second byte, so the cut becomes 47
  // and "é" is dropped whole before the ellipsis.
  if (out.size() > kOutlineText) {
    std::size_t cut = kOutlineText;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    out = out.substr(0, cut) + "\u2026";
  }
  return out;
}

// The tag is compared case-insensitively. html, body and head, and any element hidden by markup,
// get no outline.
bool drawn_as_outline(const docmodel::element_t& e) {
  const std::u16string& tag = e.tag();
  auto is = [&](const char16_t* t) { return platform::ascii_lower(tag) == t; };
  return !is(u"html") && !is(u"body") && !is(u"head") && !e.hidden_by_markup();
}

}  // namespace

page_geometry_t::page_geometry_t(docmodel::page_t& page) : page_(page) {
  const auto& docs = page.documents();
  views_.resize(docs.size());
  std::vector<bool> done(docs.size(), false);
  // A frame's document lies where its frame element lies in the parent document, inside the
  // frame's border. Parents first, whatever order the page keeps its documents in.
  std::function<void(std::size_t, int)> settle = [&](std::size_t i, int depth) {
    // done stops a document from being settled twice. The depth cap of 64 ends recursion through a
    // cycle of hosts, and a document cut off there stays unsettled until the outer loop reaches it
    // at depth 0.
    if (done[i] || depth > 64) return;
    document_view_t& v = views_[i];
    const docmodel::document_t* d = docs[i];
    v.url = platform::utf16_to_utf8(d->url());
    docmodel::element_t* host = d->host();
    // A document with no host, or whose host lies outside the page's documents or in the document
    // itself, keeps its default view.
    const int parent = host ? document_index(&host->owner()) : -1;
    if (parent >= 0 && std::size_t(parent) != i) {
      // The parent is settled first, because its origin is added below whenever the host's
      // rectangle is relative to its frame.
      settle(std::size_t(parent), depth + 1);
      v.parent = parent;
      placement_t at = place(host->dom_node());
      if (at.rect) {
        rect_t r = *at.rect;
        if (at.frame_relative) {
          const document_view_t& p = views_[std::size_t(at.document)];
          r = {r.left + p.origin_x, r.top + p.origin_y, r.right + p.origin_x, r.bottom + p.origin_y};
        }
        v.frame = r;
        // The border is half of the frame width minus the root's scaled width, used only when that
        // difference is 1 to 8. A frame 304 wide holding a root 300 wide gives a difference of 4
        // and a border of 2; a difference of 20 is a scroll bar and gives a border of 0.
        std::int32_t border = 0;
        if (const docmodel::element_t* root = d->document_element()) {
          const std::int32_t inner = std::int32_t(float(root->box().width) * d->scale());
          const std::int32_t diff = (r.right - r.left) - inner;
          if (diff > 0 && diff <= 2 * kMaxFrameBorder) border = diff / 2;
        }
        v.origin_x = r.left + border;
        v.origin_y = r.top + border;
      }
    }
    done[i] = true;
  };
  for (std::size_t i = 0; i < docs.size(); ++i) settle(i, 0);
}

// A linear search by pointer, which gives -1 when the document is not one of the page's documents.
int page_geometry_t::document_index(const docmodel::document_t* d) const {
  const auto& docs = page_.documents();
  auto it = std::find(docs.begin(), docs.end(), d);
  return it == docs.end() ? -1 : int(it - docs.begin());
}

placement_t page_geometry_t::place(nsISupports* element) const {
  placement_t at;
  const docmodel::node_t* node = docmodel::node_of(element);
  // Without a node, or when getRect fails below, the placement has no rect, and callers skip the
  // element.
  if (!node) return at;
  // An element whose document is not found is counted in the first document.
  at.document = std::max(0, document_index(&node->owner()));
  // The component takes the bounding client rectangle where the element has one: it is
  // relative to the element's own frame. Without it, the offsets summed through the frames are
  // relative to the top page.
  nsCOMPtr<nsIDOMNSElement> bounding = do_QueryInterface(element);
  at.frame_relative = bounding != nullptr;
  dom_rect_t r;
  if (NS_SUCCEEDED(qvext::dom::CDOMNSHTMLElement(element).getRect(r))) at.rect = to_rect(r);
  return at;
}

// Returns copies of the settled views. With outlines, every element of each document, matched by
// "*", that passes drawn_as_outline and has a rectangle gets one, in its document's coordinates.
std::vector<document_view_t> page_geometry_t::documents(bool outlines) const {
  std::vector<document_view_t> out = views_;
  if (!outlines) return out;
  const auto& docs = page_.documents();
  for (std::size_t i = 0; i < docs.size(); ++i) {
    for (docmodel::element_t* e : docs[i]->elements_by_tag(*docs[i], u"*")) {
      if (!drawn_as_outline(*e)) continue;
      placement_t at = place(e->dom_node());
      if (!at.rect) continue;
      rect_t r = *at.rect;
      if (!at.frame_relative) {
        // Drawn inside its document's group like the others.
        r = {r.left - out[i].origin_x, r.top - out[i].origin_y, r.right - out[i].origin_x, r.bottom - out[i].origin_y};
      }
      out[i].outlines.push_back({r, own_text(*e)});
    }
  }
  return out;
}

// A new geometry is computed on every call. Each control view keeps its collection index, which
// mark_fill relies on when it looks up p.controls by a written control's index.
picture_t page_picture(docmodel::page_t& page, const ffcontrols& controls, bool outlines) {
  page_geometry_t geometry(page);
  picture_t p;
  p.address = platform::utf16_to_utf8(page.top().url());
  p.documents = geometry.documents(outlines);
  for (std::size_t i = 0; i < controls.count(); ++i) {
    const qvext::controls::ffcontrol& c = controls.controls()[i];
    control_view_t v;
    v.index = i;
    v.at = geometry.place(c.element.get());
    v.kind = qvext::controls::kind_name(c.type);
    v.key = c.key;
    v.c1 = qvext::controls::decode_key(c.key, &controls.key_table()).c1;
    v.label = c.label;
    v.frame_url = c.frame_url;
    v.visible = c.isVisible();
    v.record = control_json(c, controls.key_table(), i);
    // The record's length summary from control_json is replaced, so the picture does not even show
    // a password's length.
    if (c.type == qvext::controls::kind_psw) v.record["value"] = "(password, not shown)";
    p.controls.push_back(std::move(v));
  }
  return p;
}

// Returns the first control whose element's node carries the serial, or nullopt when there is
// none, for example when the element has no docmodel node.
std::optional<std::size_t> control_with_serial(const ffcontrols& controls, std::uint32_t serial) {
  for (std::size_t i = 0; i < controls.count(); ++i) {
    const docmodel::node_t* n = docmodel::node_of(controls.controls()[i].element.get());
    if (n && n->serial() == serial) return i;
  }
  return std::nullopt;
}

// from lets the caller skip actions recorded before the fill-in. The log points into
// page.actions(), so it must be used before the page records or clears more actions.
fill_log_t read_fill_log(const docmodel::page_t& page, const ffcontrols& controls, std::size_t from) {
  auto control_of = [&](std::uint32_t serial) { return control_with_serial(controls, serial); };
  fill_log_t log;
  const auto& actions = page.actions();
  for (std::size_t i = from; i < actions.size(); ++i) {
    const docmodel::action_t& a = actions[i];
    switch (a.kind) {
      case docmodel::action_kind_t::set_value:
      case docmodel::action_kind_t::set_checked:
      case docmodel::action_kind_t::set_selected_index:
        log.writes.push_back({&a, control_of(a.serial)});
        break;
      case docmodel::action_kind_t::dispatch_event:
        // The Enter key submits; other events a fill-in sends (what a value change fires) do not.
        if (a.name != "keydown") break;
        [[fallthrough]];
      case docmodel::action_kind_t::click:
        // Only the first click or Enter key after at least one write counts as the submit; any
        // earlier one is ignored.
        if (!log.writes.empty() && !log.submit) log.submit = written_t{&a, control_of(a.serial)};
        break;
      default:
        break;
    }
  }
  return log;
}

// A value is shown in curly quotes only when values are shown and it is not a password; otherwise
// kHiddenValue takes its place.
std::string shown_value(const std::string& value, bool password, bool show_values) {
  if (password || !show_values) return kHiddenValue;
  return "\u201C" + value + "\u201D";
}

// Checked state and selected index are written as numbers, while set_value and any other kind show
// the action's text value.
std::string written_text(const docmodel::action_t& a, bool password, bool show_values) {
  switch (a.kind) {
    case docmodel::action_kind_t::set_checked:
      return show_values && !password ? "receives checked = " + std::to_string(a.number)
                                      : std::string("receives ") + kHiddenValue;
    case docmodel::action_kind_t::set_selected_index:
      return show_values && !password ? "receives option " + std::to_string(a.number)
                                      : std::string("receives ") + kHiddenValue;
    default:
      return "receives " + shown_value(a.value, password, show_values);
  }
}

void mark_fill(picture_t& p, const page_geometry_t& geometry, const docmodel::page_t& page, const fill_log_t& log,
               bool show_values) {
  for (const written_t& w : log.writes) {
    // Writes whose control is unknown, or out of the picture's range, get no mark.
    if (!w.control || *w.control >= p.controls.size()) continue;
    control_view_t& c = p.controls[*w.control];
    const bool password = c.kind == "psw";
    c.marks.push_back({mark_kind_t::fill, written_text(*w.action, password, show_values)});
    // When values are hidden, the record's value is hidden too, so the record shows no more than
    // the mark does.
    if (!password && !show_values) c.record["value"] = kHiddenValue;
  }
  if (!log.submit) return;
  const docmodel::action_t& a = *log.submit->action;
  const mark_t mark{mark_kind_t::submit, a.kind == docmodel::action_kind_t::click ? "submit: click"
                                                                                 : "submit: Enter key"};
  // The submit mark goes to its control when one is known. Otherwise the node is found by serial
  // and placed as a separate target, and when that node is gone, nothing is marked.
  if (log.submit->control && *log.submit->control < p.controls.size()) {
    p.controls[*log.submit->control].marks.push_back(mark);
    return;
  }
  docmodel::node_t* node = page.node(a.serial);
  if (!node) return;
  p.targets.push_back({geometry.place(node->dom_node()), a.target, mark});
}

// For example, "1 control (0 password fields) in 2 documents".
std::string controls_summary(const picture_t& p) {
  std::size_t passwords = 0;
  for (const control_view_t& c : p.controls) passwords += c.kind == "psw";
  std::string s = std::to_string(p.controls.size()) + (p.controls.size() == 1 ? " control" : " controls");
  s += " (" + std::to_string(passwords) + (passwords == 1 ? " password field)" : " password fields)");
  s += " in " + std::to_string(p.documents.size()) + (p.documents.size() == 1 ? " document" : " documents");
  return s;
}

}  // namespace qvfflab::picture
