/*
 * Runs the component's page recognizer on one document and renders what it decided as JSON.
 * lab_manifest_source picks where manifests come from: the named files, or the entries a lookup
 * table image lists. run_recognition pairs that source with a one-document state cache and a
 * chooser that takes the first form. It then collects the recognition result, the stored verdict,
 * the feedback decision, the web domain and the manifest to fill. recognition_json turns the run
 * into JSON, using candidate_json for each candidate and url_match_name and hex for readable
 * values.
 */
#include "qvfflab/lab_recognition.h"

#include <cstdio>
#include <stdexcept>

#include "include_extension/recognition/address_match.h"
#include "include_extension/recognition/page_state_cache.h"
#include "include_extension/recognition/recognizer.h"
#include "manifest/locations/manifest_store.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "qvfflab/lab_output.h"

namespace qvfflab {

namespace {

using nlohmann::ordered_json;
using qvext::recognition::candidate_t;
using qvext::recognition::page_state_t;
namespace kinds = qvext::recognition;

// Gives "0x" and uppercase hex digits, zero-padded to at least `digits`: hex(0x1A, 4) gives
// "0x001A". A wider value keeps all its digits.
std::string hex(unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, value);
  return buf;
}

// Where the component would ask the user among several recognized forms, the lab takes the
// first in rank.
class first_form_t final : public qvext::recognition::form_chooser_t {
 public:
  // It always answers with index 0 and never with nullopt, so a page with several recognized forms
  // never stops to wait for a choice.
  std::optional<std::size_t> choose(const page_state_t&) override { return 0; }
};

}  // namespace

std::shared_ptr<kinds::manifest_source_t> lab_manifest_source(const std::vector<std::u16string>& names,
                                                             const char* lookup_image) {
  // With no image given, the named files are the whole source, and any "alien|" prefix passes
  // through to manifest_files_t unchanged.
  if (!lookup_image) return std::make_shared<kinds::manifest_files_t>(names);
  std::optional<std::string> image = platform::read_file(path_arg(lookup_image));
  if (!image) throw std::runtime_error(std::string("cannot read ") + lookup_image);
  // The manifests the image lists for the page's address, as the component finds them through
  // the table the Agent publishes. The lab reads wherever its user keeps them, but refuses what
  // the component refuses whatever its folders: network and device paths.
  return std::make_shared<kinds::lookup_table_manifests_t>(
      std::make_shared<manifests::locations::image_table_source_t>(std::vector<std::uint8_t>(image->begin(), image->end())),
      manifests::locations::manifest_folders_t{.folders = {}, .any_local_folder = true});
}

// The order matters. recognize_page fills run.state and stores a verdict in the cache;
// cached_verdict reads that verdict back; recognized_manifest reads run.state. Moving a step ahead
// of the one it reads from would give it empty data.
recognition_run_t run_recognition(nsIDOMDocument* document, std::shared_ptr<kinds::manifest_source_t> source) {
  // One page, one document: it has the one ID there is.
  auto cache = std::make_shared<kinds::CPageStateCache>([](nsISupports* d, bool) -> std::uint32_t { return d ? 1 : 0; });
  kinds::page_recognizer_t recognizer(cache, {.manifests = std::move(source), .chooser = std::make_shared<first_form_t>()});
  recognition_run_t run;
  run.recognized = recognizer.recognize_page(document, run.state);
  kinds::page_verdict_t verdict;  // what the recognition stored, if anything
  (void)cache->cached_verdict(document, verdict);
  run.show_feedback = recognizer.feedback_decision(document, verdict, run.feedback_mode);
  run.domain = platform::utf16_to_utf8(recognizer.web_domain_name(document));
  run.to_fill = recognizer.recognized_manifest(run.state);
  return run;
}

// Any value outside the listed kinds, including negative ones, is reported as "none".
const char* url_match_name(std::int32_t kind) {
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

// The manifest and form are resolved through `state`, so `c` must be a candidate held by that same
// state.
ordered_json candidate_json(const page_state_t& state, const candidate_t& c) {
  const manifests::manifest& m = state.manifest_of(c);
  const manifests::form& f = state.form_of(c);
  ordered_json j;
  j["manifest"] = manifests::full_name(m);
  j["form"] = c.form;
  j["formNumber"] = f.fcontext.name;
  j["choosename"] = f.options.choosename;
  // The raw number and its name are both written, so an unknown kind still shows its value next to
  // "none".
  j["urlMatch"] = c.url_match;
  j["urlMatchKind"] = url_match_name(c.url_match);
  j["flags"] = hex(c.flags, 2);
  j["fieldScore"] = c.field_score;
  j["sequence"] = hex(c.sequence, 4);
  // The option word is derived from the candidate, then shown both as four hex digits and as text.
  std::uint16_t word = kinds::option_word(c);
  j["optionWord"] = hex(word, 4);
  j["optionText"] = kinds::option_text(word);
  return j;
}

// "candidates" lists every candidate and "recognized" only the winners, both in the state's order.
// "loaded" names every manifest the state holds, including ones with no candidate.
ordered_json recognition_json(const recognition_run_t& run) {
  const page_state_t& state = run.state;
  ordered_json candidates = ordered_json::array(), winners = ordered_json::array();
  for (const candidate_t& c : state.candidates) candidates.push_back(candidate_json(state, c));
  for (const candidate_t& c : state.recognized) winners.push_back(candidate_json(state, c));
  ordered_json loaded = ordered_json::array();
  for (const manifests::manifest& m : state.manifests) loaded.push_back(manifests::full_name(m));

  ordered_json j;
  j["loaded"] = std::move(loaded);
  j["candidates"] = std::move(candidates);
  j["recognized"] = std::move(winners);
  j["isRecognized"] = run.recognized;
  ordered_json summary;
  summary["flags"] = hex(state.summary.flags, 2);
  summary["passwordControls"] = state.summary.passwords;
  summary["controls"] = state.summary.controls;
  j["controlSummary"] = std::move(summary);
  ordered_json feedback;
  feedback["show"] = run.show_feedback;
  // The feedback mode is written as its underlying integer, not as a name.
  feedback["mode"] = int(run.feedback_mode);
  feedback["domain"] = run.domain;
  j["feedback"] = std::move(feedback);
  return j;
}

}  // namespace qvfflab
