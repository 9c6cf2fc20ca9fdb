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
#include "include_extension/recognition/address_match.h"
#include "include_extension/recognition/recognizer.h"
#include "platform/utf.h"
#include "manifest/locations/manifest_store.h"
#include "platform/platform.h"
#include "qvfflab/commands.h"
#include "qvfflab/lab_output.h"
#include "qvfflab/lab_page.h"

namespace {

using nlohmann::ordered_json;
using qvext::recognition::candidate_t;
using qvext::recognition::CPageStateCache;
using qvext::recognition::manifest_files_t;
using qvext::recognition::manifest_source_t;
using qvext::recognition::option_text;
using qvext::recognition::option_word;
using qvext::recognition::page_recognizer_t;
using qvext::recognition::page_state_t;
namespace kinds = qvext::recognition;

std::string hex(unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, value);
  return buf;
}

const char* kind_name(std::int32_t kind) {
  switch (kind) {
    case kinds::match_unchecked: return "unchecked";
    case kinds::match_different: return "different";
    case kinds::match_exact: return "exact";
    case kinds::match_host_and_path: return "host and path";
    case kinds::match_domain_and_path: return "domain and path";
    case kinds::match_domain: return "domain";
    default: return "none";
  }
}

ordered_json candidate_json(const page_state_t& state, const candidate_t& c) {
  const manifests::manifest& m = state.manifest_of(c);
  const manifests::form& f = state.form_of(c);
  ordered_json j;
  j["manifest"] = manifests::full_name(m);
  j["form"] = c.form;
  j["formNumber"] = f.fcontext.name;
  j["choosename"] = f.options.choosename;
  j["urlMatch"] = c.url_match;
  j["urlMatchKind"] = kind_name(c.url_match);
  j["flags"] = hex(c.flags, 2);
  j["fieldScore"] = c.field_score;
  j["sequence"] = hex(c.sequence, 4);
  std::uint16_t word = option_word(c);
  j["optionWord"] = hex(word, 4);
  j["optionText"] = option_text(word);
  return j;
}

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
  std::shared_ptr<manifest_source_t> source;
  if (lookup_path) {
    std::optional<std::string> image = platform::read_file(qvfflab::path_arg(lookup_path));
    if (!image) {
      std::fprintf(stderr, "qvfflab: cannot read %s\n", lookup_path);
      return 1;
    }
    // The manifests the image lists for the page's address, as the component finds them through
    // the table the Agent publishes. The lab reads wherever its user keeps them, but refuses
    // what the component refuses whatever its folders: network and device paths.
    source = std::make_shared<qvext::recognition::lookup_table_manifests_t>(
        std::make_shared<manifest_locations::image_table_source_t>(
            std::vector<std::uint8_t>(image->begin(), image->end())),
        manifest_locations::manifest_folders_t{.folders = {}, .any_local_folder = true});
  } else {
    source = std::make_shared<manifest_files_t>(names);
  }

  lab_page_t lab = load_lab_page(page_path);
  docmodel::page_t& page = lab.page;
  if (url) page.top().set_url(url);
  nsCOMPtr<nsIDOMDocument> doc = page.document();

  // One page, one document: it has the one ID there is.
  auto cache = std::make_shared<CPageStateCache>([](nsISupports* d, bool) -> std::uint32_t { return d ? 1 : 0; });
  page_recognizer_t recognizer(cache, {.manifests = source});
  page_state_t state;
  const bool recognized = recognizer.recognize_page(doc, state);
  int mode = 0;
  const bool show = recognizer.feedback_decision(doc, mode);

  ordered_json candidates = ordered_json::array(), winners = ordered_json::array();
  for (const candidate_t& c : state.candidates) candidates.push_back(candidate_json(state, c));
  for (const candidate_t& c : state.recognized) winners.push_back(candidate_json(state, c));
  ordered_json loaded = ordered_json::array();
  for (const manifests::manifest& m : state.manifests) loaded.push_back(manifests::full_name(m));

  ordered_json j;
  j["page"] = page_path;
  j["address"] = platform::utf16_to_utf8(page.top().url());
  j["layout"] = lab.layout;
  j["loaded"] = std::move(loaded);
  j["candidates"] = std::move(candidates);
  j["recognized"] = std::move(winners);
  j["isRecognized"] = recognized;
  ordered_json summary;
  summary["flags"] = hex(state.summary.flags, 2);
  summary["passwordControls"] = state.summary.passwords;
  summary["controls"] = state.summary.snapshot.size();
  j["controlSummary"] = std::move(summary);
  ordered_json feedback;
  feedback["show"] = show;
  feedback["mode"] = mode;
  feedback["domain"] = platform::utf16_to_utf8(recognizer.web_domain_name(doc));
  j["feedback"] = std::move(feedback);
  std::printf("%s\n", j.dump(2).c_str());
  return 0;
}

}  // namespace qvfflab
