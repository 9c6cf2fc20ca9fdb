// The Windows lab: page snapshots only (the HTML importer's parser is on the native side).
#include <stdexcept>

#include "docmodel/snapshot.h"
#include "qvfflab/lab_page.h"

namespace qvfflab {

lab_page_t load_lab_page(const std::string& path) {
  if (is_html_file(path)) throw std::runtime_error(path + ": HTML pages are read by the native build of the lab");
  return {docmodel::load_snapshot(path), true};
}

}  // namespace qvfflab
