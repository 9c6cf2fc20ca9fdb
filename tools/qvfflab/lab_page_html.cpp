// The native lab: HTML files through the HTML importer.
#include <filesystem>
#include <stdexcept>

#include "docmodel/snapshot.h"
#include "htmlimport/html_import.h"
#include "platform/platform.h"
#include "qvfflab/lab_page.h"

namespace qvfflab {

lab_page_t load_lab_page(const std::string& path) {
  if (!is_html_file(path)) return {docmodel::load_snapshot(path), true};
  auto bytes = platform::read_file(path);
  if (!bytes) throw std::runtime_error("cannot read " + path);
  // The page's address until --url gives it one: where the file lies.
  std::error_code ec;
  std::string url = "file://" + std::filesystem::absolute(path, ec).generic_string();
  htmlimport::html_doc_t doc = htmlimport::parse_html(*bytes, url);
  if (!doc) throw std::runtime_error("cannot parse " + path + " as HTML");
  return {std::move(htmlimport::import_page(*doc, url).page), false};
}

}  // namespace qvfflab
