// Recognition as the lab runs it: the manifests named on the command line or listed by a lookup
// table image, the component's recognizer on one page, and the JSON of what it decided. Shared
// by `recognize` and `show`.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "include_extension/recognition/page_state.h"
#include "include_extension/recognition/recognition_sources.h"
#include "manifest/model.h"
#include "vocabulary/window_vocabulary.h"
#include "xpcom/dom/nsIDOMDocument.h"

namespace qvfflab {

// The manifests to recognize with: the files named (a name may carry "alien|"), or, when
// `lookup_image` is given, those the image lists for the page's address. Throws
// std::runtime_error when the image cannot be read.
std::shared_ptr<qvext::recognition::manifest_source_t> lab_manifest_source(const std::vector<std::u16string>& names,
                                                                          const char* lookup_image);

struct recognition_run_t {
  qvext::recognition::page_state_t state;
  bool recognized = false;
  bool show_feedback = false;
  vocabulary::feedback_mode feedback_mode = vocabulary::feedback_mode::trained;
  std::string domain;
  // The manifest a fill-in would get: the one recognized, or with several the first in rank
  // (where the component asks the user); its current form is the one to fill.
  std::optional<manifests::manifest> to_fill;
};

// Recognizes the page's document as the component does at activation.
recognition_run_t run_recognition(nsIDOMDocument* document, std::shared_ptr<qvext::recognition::manifest_source_t> source);

// The name of an address match kind ("exact", "host and path", ...).
const char* url_match_name(std::int32_t kind);

// One candidate: manifest, form, address match kind, flags, field score, sequence number, option
// word and its text.
nlohmann::ordered_json candidate_json(const qvext::recognition::page_state_t& state,
                                      const qvext::recognition::candidate_t& c);

// "loaded", "candidates", "recognized", "isRecognized", "controlSummary" and "feedback".
nlohmann::ordered_json recognition_json(const recognition_run_t& run);

}  // namespace qvfflab
