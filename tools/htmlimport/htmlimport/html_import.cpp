#include "htmlimport/html_import.h"

#include <libxml/tree.h>

#include <climits>
#include <vector>

#include "platform/utf.h"

namespace htmlimport {
using platform::iequals_ascii;
namespace {

bool is_tag(const xmlNode& node, std::string_view tag) { return iequals_ascii(text_of(node.name), tag); }

std::string attribute_name(const xmlAttr& attr) {
  std::string name;
  if (attr.ns && attr.ns->prefix) {
    name = text_of(attr.ns->prefix);
    name += ':';
  }
  name += text_of(attr.name);
  return name;
}

std::string attribute_value(const xmlAttr& attr) {
  // A boolean attribute (hidden, checked) has no children and an empty value.
  xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(&attr));
  std::string out(text_of(value));
  xmlFree(value);
  return out;
}

void copy_attributes(const xmlNode& from, docmodel::element_t& to) {
  for (const xmlAttr* a = from.properties; a; a = a->next) to.set(attribute_name(*a), attribute_value(*a));
}

}  // namespace

html_doc_t parse_html(std::string_view bytes, const std::string& url) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
  return html_doc_t(htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), url.c_str(), nullptr, options));
}

imported_page_t import_page(const xmlDoc& doc, std::string_view url) {
  imported_page_t out(url);
  const xmlNode* root = xmlDocGetRootElement(&doc);
  if (!root) return out;

  docmodel::element_t& top = out.page.top().root(text_of(root->name));
  copy_attributes(*root, top);
  out.element_of[root] = &top;
  out.markup_of[&top] = root;

  // Depth-first, in document order: each entry is the next markup child to copy under a model
  // element.
  struct pending_t {
    const xmlNode* next;
    docmodel::element_t* parent;
  };
  std::vector<pending_t> stack{{root->children, &top}};
  while (!stack.empty()) {
    const xmlNode* node = stack.back().next;
    docmodel::element_t* parent = stack.back().parent;
    if (!node) {
      stack.pop_back();
      continue;
    }
    stack.back().next = node->next;
    switch (node->type) {
      case XML_ELEMENT_NODE: {
        docmodel::element_t& element = parent->add(text_of(node->name));
        copy_attributes(*node, element);
        out.element_of[node] = &element;
        out.markup_of[&element] = node;
        if (is_tag(*node, "frame") || is_tag(*node, "iframe")) {
          std::string src(element.attr("src"));
          element.attach_document(src.empty() ? "about:blank" : src, true);
        } else if (!is_tag(*node, "script") && !is_tag(*node, "style") && node->children) {
          stack.push_back({node->children, &element});
        }
        break;
      }
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        parent->add_text(text_of(node->content));
        break;
      case XML_COMMENT_NODE:
        parent->add_comment(text_of(node->content));
        break;
      default:
        break;  // processing instructions, entity declarations: nothing a page shows
    }
  }
  return out;
}

}  // namespace htmlimport
