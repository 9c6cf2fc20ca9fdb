// The page a page command of the lab works on: a page snapshot (with the layout a real engine
// computed), or an HTML file parsed into the document model without a layout (native build).
#pragma once

#include <string>

#include "docmodel/page.h"

namespace qvfflab {

struct lab_page_t {
  docmodel::page_t page;
  bool layout = true;  // false: an HTML file; the model's defaults decide what is visible
};

// A file whose name ends in ".html" or ".htm" (any case) is read as HTML, anything else as a
// snapshot. Throws std::runtime_error when the file cannot be read or parsed.
lab_page_t load_lab_page(const std::string& path);

// Whether the file name says HTML.
bool is_html_file(const std::string& path);

}  // namespace qvfflab
