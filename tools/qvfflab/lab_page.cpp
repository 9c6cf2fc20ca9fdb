/*
 * Decides from the file name alone whether a lab page is read as HTML or as a snapshot.
 */
#include "qvfflab/lab_page.h"

#include "platform/utf.h"

namespace qvfflab {

bool is_html_file(const std::string& path) {
  std::string lower = platform::ascii_lower(path);
  auto ends = [&](const char* suffix) {
    std::string s(suffix);
    // The length check comes first, so a path shorter than the suffix is refused rather than
    // compared out of range.
    return lower.size() >= s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0;
  };
  return ends(".html") || ends(".htm");
}

}  // namespace qvfflab
