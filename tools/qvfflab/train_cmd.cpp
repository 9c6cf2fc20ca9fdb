// qvfflab train: the manifest that training would send to the Agent for a page.
//   train PAGE [--url ADDRESS] [--title TEXT] [--fixed-ids] [--xml]
// The page's controls are collected and snapshotted with their labels, the manifest is made
// from them as the component makes it, and its XML is printed with the roles chosen (the
// user-name, password and submit fields). --title is the browser window's title (default: the
// page's title followed by " - Mozilla Firefox"); --url trains the page as if it had been
// served from ADDRESS; --fixed-ids numbers the GUIDs from 1 and fixes the time, so that two
// runs print the same bytes; --xml prints the XML alone. Exit status 1 when creation refuses
// the page (nothing to fill), 2 for a usage error.
#include <cstdio>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "docmodel/page.h"
#include "include_extension/controls/Controls.h"
#include "manifest/writer.h"
#include "platform/utf.h"
#include "qvfflab/commands.h"
#include "qvfflab/lab_output.h"
#include "qvfflab/lab_page.h"
#include "qvfflab/lab_training.h"

namespace {

using nlohmann::ordered_json;

int usage(const char* why) {
  std::fprintf(stderr,
               "qvfflab train: %s\nusage: qvfflab train PAGE [--url ADDRESS] [--title TEXT] [--fixed-ids] [--xml]\n",
               why);
  return 2;
}

}  // namespace

namespace qvfflab {

int run_train(int argc, char** argv) {
  const char* page_path = nullptr;
  const char* url = nullptr;
  const char* title = nullptr;
  bool fixed = false, xml_only = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--url") == 0) {
      if (i + 1 >= argc) return usage("--url needs an address");
      url = argv[++i];
    } else if (std::strcmp(argv[i], "--title") == 0) {
      if (i + 1 >= argc) return usage("--title needs a text");
      title = argv[++i];
    } else if (std::strcmp(argv[i], "--fixed-ids") == 0) {
      fixed = true;
    } else if (std::strcmp(argv[i], "--xml") == 0) {
      xml_only = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return usage((std::string("unknown option ") + argv[i]).c_str());
    } else if (page_path) {
      return usage("expects one page");
    } else {
      page_path = argv[i];
    }
  }
  if (!page_path) return usage("expects a page");

  lab_page_t lab = load_lab_page(page_path);
  docmodel::page_t& page = lab.page;
  if (url) page.top().set_url(url);

  qvext::controls::ffcontrols controls(page.document());
  training_run_t run = run_training(page, controls, title, fixed);
  const std::string xml = manifests::write_manifest(run.manifest);
  if (xml_only) {
    std::fwrite(xml.data(), 1, xml.size(), stdout);
    return 0;
  }

  ordered_json j;
  j["page"] = page_path;
  j["address"] = run.address;
  j["layout"] = lab.layout;
  j["title"] = platform::utf16_to_utf8(run.title);
  j["caption"] = platform::utf16_to_utf8(run.caption);
  j["roles"] = roles_json(run, controls);
  j["fields"] = fields_json(run, controls);
  j["manifest"] = xml;
  print_json(j);
  return 0;
}

}  // namespace qvfflab
