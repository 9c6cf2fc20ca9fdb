/*
 * Walks libxml2 trees of saved pages to work out the values the tests compare against: elements
 * found by tag, attributes matched without regard to case, the control kind and form name an
 * element should yield, and label captions with their edges trimmed. for_each_element drives
 * elements_by_tag, element_count and the plainness check in plain_label_text. expected_kind relies
 * on engine_input_type and hidden_without_layout, and hidden_without_layout relies on declares.
 * Calls share no state beyond constant tables.
 */
#include "markup.h"

#include <array>
#include <cctype>

#include "htmlimport/html_import.h"
#include "platform/utf.h"

namespace corpus {
using htmlimport::text_of;
using platform::ascii_lower;
using platform::iequals_ascii;
namespace {

// Visits element nodes in document order, starting at first and going on through its following
// siblings, depth first, with an explicit stack instead of recursion; a non-element node is
// skipped along with its children.
template <class F>
void for_each_element(const xmlNode* first, F&& visit) {
  std::vector<const xmlNode*> stack;
  for (const xmlNode* n = first; n;) {
    if (n->type == XML_ELEMENT_NODE) {
      visit(*n);
      if (n->children) {
        // Saves the sibling to resume from once the subtree is done; it may be null, and then the
        // pop loop below keeps unwinding.
        stack.push_back(n->next);
        n = n->children;
        continue;
      }
    }
    n = n->next;
    // Pops until a non-null resume point turns up, so a subtree that ends several levels down
    // returns to the next sibling of the nearest ancestor that has one.
    while (!n && !stack.empty()) {
      n = stack.back();
      stack.pop_back();
    }
  }
}

std::string_view trim_ascii_space(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Whether a style attribute declares property: value (case and spaces ignored, "!important"
// allowed).
bool declares(std::string_view style, std::string_view property, std::string_view value) {
  // Splits on ';' and checks each declaration in turn; e.g. "Display : NONE !important" trims to
  // property "Display" and value "NONE", which matches display/none. A declaration without a colon
  // is skipped.
  while (!style.empty()) {
    std::size_t end = style.find(';');
    std::string_view decl = style.substr(0, end);
    style = end == std::string_view::npos ? std::string_view() : style.substr(end + 1);
    std::size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view v = trim_ascii_space(decl.substr(colon + 1));
    // Everything from the first '!' onward is dropped, so "hidden!important" compares as "hidden".
    if (std::size_t bang = v.find('!'); bang != std::string_view::npos) v = trim_ascii_space(v.substr(0, bang));
    if (iequals_ascii(trim_ascii_space(decl.substr(0, colon)), property) && iequals_ascii(v, value)) return true;
  }
  return false;
}

// Accepts only the braced 8-4-4-4-12 hex form: 38 characters, with dashes at indexes 9, 14, 19 and
// 24.
bool registry_guid(std::string_view s) {
  if (s.size() != 38 || s.front() != '{' || s.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

}  // namespace

std::vector<const xmlNode*> elements_by_tag(const xmlDoc& doc, std::string_view tag) {
  std::vector<const xmlNode*> out;
  for_each_element(doc.children, [&](const xmlNode& n) {
    if (has_tag(n, tag)) out.push_back(&n);
  });
  return out;
}

std::size_t element_count(const xmlDoc& doc) {
  std::size_t count = 0;
  for_each_element(doc.children, [&](const xmlNode&) { ++count; });
  return count;
}

bool has_tag(const xmlNode& node, std::string_view tag) {
  return node.type == XML_ELEMENT_NODE && iequals_ascii(text_of(node.name), tag);
}

std::optional<std::string> attribute(const xmlNode& node, std::string_view name) {
  for (const xmlAttr* a = node.properties; a; a = a->next) {
    // Only attributes without a namespace can match; the first match by case-insensitive name
    // wins, and its content is copied into a string before being released with xmlFree.
    if (a->ns || !iequals_ascii(text_of(a->name), name)) continue;
    xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
    std::string out(text_of(value));
    xmlFree(value);
    return out;
  }
  return std::nullopt;
}

std::string attribute_or_empty(const xmlNode& node, std::string_view name) {
  return attribute(node, name).value_or(std::string());
}

const xmlNode* ancestor(const xmlNode& node, std::string_view tag) {
  for (const xmlNode* p = node.parent; p; p = p->parent)
    if (has_tag(*p, tag)) return p;
  return nullptr;
}

// Lowercases the type attribute; a type not in the list, such as "email", or a missing one gives
// "text".
std::string engine_input_type(const xmlNode& input) {
  static constexpr std::array<std::string_view, 10> kKnown = {"text",  "password", "checkbox", "radio",  "submit",
                                                              "image", "reset",    "button",   "hidden", "file"};
  std::string type = ascii_lower(attribute_or_empty(input, "type"));
  for (std::string_view known : kKnown)
    if (type == known) return type;
  return "text";
}

bool hidden_without_layout(const xmlNode& element) {
  static constexpr std::array<std::string_view, 8> kNeverDrawn = {"head", "script", "style",    "title",
                                                                  "meta", "link",   "noscript", "template"};
  if (has_tag(element, "input") && engine_input_type(element) == "hidden") return true;
  // Climbs from the element through its element ancestors, so a style or hidden attribute on any
  // enclosing element hides it; the hidden attribute counts whenever it is present, even with an
  // empty value.
  for (const xmlNode* n = &element; n && n->type == XML_ELEMENT_NODE; n = n->parent) {
    for (std::string_view tag : kNeverDrawn)
      if (has_tag(*n, tag)) return true;
    if (attribute(*n, "hidden")) return true;
    std::string style = attribute_or_empty(*n, "style");
    if (declares(style, "display", "none") || declares(style, "visibility", "hidden")) return true;
  }
  return false;
}

// Maps select to 7 and text, password, checkbox and radio inputs to 2, 3, 5 and 6; any other
// element, a hidden one, or one with neither name nor id gives 0. E.g. an input with type=email
// and name=q gives 2.
std::int32_t expected_kind(const xmlNode& element) {
  std::int32_t kind = 0;
  if (has_tag(element, "select")) {
    kind = 7;
  } else if (has_tag(element, "input")) {
    std::string type = engine_input_type(element);
    if (type == "text") kind = 2;
    else if (type == "password") kind = 3;
    else if (type == "checkbox") kind = 5;
    else if (type == "radio") kind = 6;
  }
  if (kind == 0 || hidden_without_layout(element)) return 0;
  if (attribute_or_empty(element, "name").empty() && attribute_or_empty(element, "id").empty()) return 0;
  return kind;
}

// Empty when there is no form; otherwise the name, then the id, skipping a value that is empty or
// shaped like a braced GUID, and falling back to a fixed marker string.
std::string expected_form_name(const xmlNode* form) {
  if (!form) return {};
  for (std::string_view attr : {"name", "id"}) {
    std::string value = attribute_or_empty(*form, attr);
    if (!value.empty() && !registry_guid(value)) return value;
  }
  return "#qv#<;)lid=";
}

// Strips spaces, tabs, vertical tabs, newlines, '&', '*' and two-byte UTF-8 no-break spaces from
// both ends; e.g. a no-break space followed by "User name:* " becomes "User name:".
std::string trim_caption(std::string_view text) {
  auto trimmed_at = [&](std::size_t pos, bool front) -> std::size_t {
    // Length of the trimmable character at the front (pos) or ending before pos, or 0.
    static constexpr std::string_view kNbsp = "\xC2\xA0";
    if (front) {
      if (pos < text.size() && std::string_view(" \t\v\n&*").find(text[pos]) != std::string_view::npos) return 1;
      if (text.substr(pos, 2) == kNbsp) return 2;
    } else {
      if (pos > 0 && std::string_view(" \t\v\n&*").find(text[pos - 1]) != std::string_view::npos) return 1;
      if (pos >= 2 && text.substr(pos - 2, 2) == kNbsp) return 2;
    }
    return 0;
  };
  std::size_t begin = 0, end = text.size();
  while (begin < end)
    if (std::size_t n = trimmed_at(begin, true)) begin += n;
    else break;
  while (end > begin)
    if (std::size_t n = trimmed_at(end, false)) end -= n;
    else break;
  return std::string(text.substr(begin, end - begin));
}

// Gives nothing when a form, select, div, td, tr, script, noscript, style or non-hidden input sits
// anywhere inside the label; otherwise joins its trimmed text and CDATA pieces with single spaces,
// e.g. "<b> Name </b> *" gives "Name" because the trailing "*" trims to empty and is dropped.
std::optional<std::string> plain_label_text(const xmlNode& label) {
  bool plain = true;
  for_each_element(label.children, [&](const xmlNode& n) {
    for (std::string_view tag : {"form", "select", "div", "td", "tr", "script", "noscript", "style"})
      if (has_tag(n, tag)) plain = false;
    if (has_tag(n, "input") && engine_input_type(n) != "hidden") plain = false;
  });
  if (!plain) return std::nullopt;

  std::string out;
  std::vector<const xmlNode*> stack;
  for (const xmlNode* n = label.children; n;) {
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
      std::string piece = trim_caption(text_of(n->content));
      if (!piece.empty()) out += (out.empty() ? "" : " ") + piece;
    } else if (n->type == XML_ELEMENT_NODE && n->children) {
      stack.push_back(n->next);
      n = n->children;
      continue;
    }
    n = n->next;
    while (!n && !stack.empty()) {
      n = stack.back();
      stack.pop_back();
    }
  }
  return out;
}

}  // namespace corpus
