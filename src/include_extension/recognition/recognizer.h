// Page recognition: which logon forms, among the manifests the Agent has for the page's site,
// the page in front of the user is; the outcome is stored per document in the page state
// cache, with its verdict. Also what follows from it: the manifest to fill
// (recognized_manifest), whether the feedback icon shows (feedback_decision, from the verdict)
// and the domain it names (web_domain_name).
//
//   auto cache = std::make_shared<CPageStateCache>(ids);
//   page_recognizer_t recognizer(cache, {.manifests = source});
//   page_verdict_t verdict = recognizer.update_page_state(document);
//   if (verdict.recognized) fill(recognizer.recognized_manifest(document));
//
// Runs on the browser's user-interface thread at every activation and on the Agent's fill-in
// and cache-update requests.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "agent/settings/settings.h"
#include "include_extension/recognition/page_state.h"
#include "include_extension/recognition/page_state_cache.h"
#include "include_extension/recognition/recognition_sources.h"
#include "manifest/model.h"
#include "vocabulary/window_vocabulary.h"
#include "xpcom/nsISupports.h"

namespace qvext::recognition {

// The collaborators; a null member gets a default: no manifests ("nothing to load"), nothing
// on the don't-prompt list, no settings (every read fails), no choice among several forms.
struct recognizer_sources_t {
  std::shared_ptr<manifest_source_t> manifests = nullptr;
  std::shared_ptr<dont_prompt_list_t> prompt_list = nullptr;
  std::shared_ptr<agent_settings::settings_t> settings = nullptr;
  std::shared_ptr<form_chooser_t> chooser = nullptr;
};

using vocabulary::feedback_mode;

// What the Agent's requests read of a document's page state.
struct page_facts_t {
  bool has_state = false;        // recognition stored a page state for the document
  bool trained = false;          // at least one form was recognized
  bool password_change = false;  // nothing recognized, but a password-change screen of the site
  std::vector<std::string> loaded_filenames;  // with site_manifest_names: `filename` of every manifest
                                              // loaded for the page's own site (page_state_cache.h),
                                              // in load order
  std::string first_recognized;               // full name of the first recognized manifest
};

class page_recognizer_t final {
 public:
  page_recognizer_t(std::shared_ptr<CPageStateCache> cache, recognizer_sources_t sources);

  // Recognizes the document into `state` and stores it in the cache, its verdict copied to
  // `stored` when given (left as it was when nothing is stored); true when at least one form was
  // recognized. An early end (no document, no address, no manifests, no controls) stores nothing.
  bool recognize_page(nsISupports* document, page_state_t& state, page_verdict_t* stored = nullptr);

  // The manifest to fill: none when nothing is recognized; the one recognized manifest; with
  // several, the chooser's pick with its `currentform` set to the chosen form (none when the
  // chooser declines). Every field of the returned manifest has `accid` set to its `fieldid`.
  std::optional<manifests::manifest> recognized_manifest(const page_state_t& state);

  // Recognizes the active document anew into the page state cache; the verdict of what was
  // stored (has_state false when nothing was).
  page_verdict_t update_page_state(nsISupports* active_document);
  // Whether the feedback display should show for the active document, and in which mode, from
  // the verdict its recognition returned; only a page recognition stored nothing for is looked
  // at again (for a password control).
  bool feedback_decision(nsISupports* active_document, const page_verdict_t& verdict, feedback_mode& mode);
  // The web domain name of the active document's address, shown by the feedback display.
  std::u16string web_domain_name(nsISupports* active_document);
  // What the document's cached page state holds; the names of the site's manifests only with
  // `site_manifest_names` (the whole state is read then, the verdict otherwise).
  page_facts_t page_facts(nsISupports* active_document, bool site_manifest_names = false);
  // The manifest to fill for the document's cached page state: none when nothing is
  // recognized or the user declined to choose among several; its `currentform` is the form to
  // fill and every field's `accid` is its `fieldid`.
  std::optional<manifests::manifest> recognized_manifest(nsISupports* active_document);

  CPageStateCache& cache() noexcept { return *cache_; }

 private:
  std::shared_ptr<CPageStateCache> cache_;
  recognizer_sources_t sources_;
};

}  // namespace qvext::recognition
