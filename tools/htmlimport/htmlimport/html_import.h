// Turns an HTML file into a document-model page, so that the page-control code (in the page lab
// and the tests) can run on pages saved from the web without a browser. libxml2's HTML parser reads the markup (recovering from errors, never
// touching the network); the page gets no layout, so the model's defaults decide what is visible.
//
//   htmlimport::html_doc_t doc = htmlimport::parse_html(bytes, "https://site.test/login");
//   htmlimport::imported_page_t imported = htmlimport::import_page(*doc, "https://site.test/login");
//   ffcontrols controls(imported.page.document());
#pragma once

#include <libxml/HTMLparser.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "docmodel/page.h"

namespace htmlimport {

struct xml_doc_deleter_t {
  void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};
using html_doc_t = std::unique_ptr<xmlDoc, xml_doc_deleter_t>;

// The parsed markup; null only when libxml2 could make nothing of the bytes.
html_doc_t parse_html(std::string_view bytes, const std::string& url);

struct imported_page_t {
  explicit imported_page_t(std::string_view url) : page(url, false) {}

  docmodel::page_t page;
  // Every element of the markup that became a model element, in both directions, so that tests
  // can hold what the code found against the markup it came from.
  std::unordered_map<const xmlNode*, docmodel::element_t*> element_of;
  std::unordered_map<const docmodel::element_t*, const xmlNode*> markup_of;
};

// Builds the page from the parsed markup: elements with their tag names and attributes as the
// parser reports them, text and comment nodes; script and style elements without their content
// (it is never shown); frames and inline frames with an empty document of their own, since what
// they show is not part of the file. The walk keeps its own stack, so no page is too deep for it.
imported_page_t import_page(const xmlDoc& doc, std::string_view url);

// The text of a libxml2 string (empty for null).
inline std::string_view text_of(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

}  // namespace htmlimport
