// qvfflab recognize: the component's page recognition on a page snapshot or an HTML file.
//   recognize PAGE (--manifest FILE [--manifest FILE ...] | --lookup IMAGE) [--url ADDRESS]
// Prints every candidate (manifest, form, address match kind, flags, field score, sequence
// number, option word and text), the recognized forms, the control summary and the feedback
// decision. --url recognizes the page as if it had been served from ADDRESS. A manifest name may
// carry the "alien|" prefix. Exit status 0 whether or not a form was recognized; 1 when the page
// cannot be read; 2 for a usage error.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "docmodel/page.h"
#include "platform/utf.h"
#include "qvfflab/commands.h"
#include "qvfflab/lab_output.h"
#include "qvfflab/lab_page.h"
#include "qvfflab/lab_recognition.h"

namespace {

using nlohmann::ordered_json;

int usage(const char* why) {
  std::fprintf(stderr, "qvfflab recognize: %s\nusage: qvfflab recognize PAGE (--manifest FILE [--manifest FILE ...] | --lookup IMAGE) [--url ADDRESS]\n", why);
  return 2;
}

}  // namespace

namespace qvfflab {

int run_recognize(int argc, char** argv) {
  const char* page_path = nullptr;
  const char* url = nullptr;
  const char* lookup_path = nullptr;
  std::vector<std::u16string> names;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--manifest") == 0) {
      if (i + 1 >= argc) return usage("--manifest needs a file");
      names.push_back(platform::utf8_to_utf16(argv[++i]));
    } else if (std::strcmp(argv[i], "--lookup") == 0) {
      if (i + 1 >= argc) return usage("--lookup needs a lookup table image");
      lookup_path = argv[++i];
    } else if (std::strcmp(argv[i], "--url") == 0) {
      if (i + 1 >= argc) return usage("--url needs an address");
      if (url) return usage("--url given twice");
      url = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return usage((std::string("unknown option ") + argv[i]).c_str());
    } else if (page_path) {
      return usage("expects one page");
    } else {
      page_path = argv[i];
    }
  }
  if (!page_path) return usage("expects a page");
  if (names.empty() == !lookup_path) return usage("expects at least one --manifest, or --lookup");
  // An image that cannot be read ends the command with status 1 (main reports it).
  auto source = lab_manifest_source(names, lookup_path);

  lab_page_t lab = load_lab_page(page_path);
  docmodel::page_t& page = lab.page;
  if (url) page.top().set_url(url);
  const recognition_run_t run = run_recognition(page.document(), std::move(source));

  ordered_json j;
  j["page"] = page_path;
  j["address"] = platform::utf16_to_utf8(page.top().url());
  j["layout"] = lab.layout;
  j.update(recognition_json(run));
  std::printf("%s\n", j.dump(2).c_str());
  return 0;
}

}  // namespace qvfflab
