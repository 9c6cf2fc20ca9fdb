// Page recognition: which logon forms, among the manifests the Agent has for the page's site,
// the page in front of the user is; the outcome is stored per document in the page state
// cache. Also what follows from it: the manifest to fill (recognized_manifest), whether the
// feedback icon shows (feedback_decision) and the domain it names (web_domain_name).
//
//   auto cache = std::make_shared<CPageStateCache>(ids);
//   page_recognizer_t recognizer(cache, {.manifests = source});
//   page_state_t state;
//   if (recognizer.recognize_page(document, state)) fill(recognizer.recognized_manifest(state));
//
// Runs on the browser's user-interface thread at every activation and on the Agent's fill-in
// and cache-update requests.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "agent/settings/settings.h"
#include "include_extension/extension_services.h"
#include "include_extension/recognition/page_state.h"
#include "include_extension/recognition/page_state_cache.h"
#include "include_extension/recognition/recognition_sources.h"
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

class page_recognizer_t final : public recognition_t {
 public:
  page_recognizer_t(std::shared_ptr<CPageStateCache> cache, recognizer_sources_t sources);

  // Recognizes the document into `state` and stores it in the cache; true when at least one
  // form was recognized. An early end (no document, no address, no manifests, no controls)
  // stores nothing.
  bool recognize_page(nsISupports* document, page_state_t& state);

  // The manifest to fill: none when nothing is recognized; the one recognized manifest; with
  // several, the chooser's pick with its `currentform` set to the chosen form (none when the
  // chooser declines). Every field of the returned manifest has `accid` set to its `fieldid`.
  std::optional<manifests::manifest> recognized_manifest(const page_state_t& state);

  // recognition_t
  bool update_page_state(nsISupports* active_document) override;
  bool feedback_decision(nsISupports* active_document, feedback_mode& mode) override;
  std::u16string web_domain_name(nsISupports* active_document) override;
  page_facts_t page_facts(nsISupports* active_document) override;
  std::optional<manifests::manifest> recognized_manifest(nsISupports* active_document) override;

  CPageStateCache& cache() noexcept { return *cache_; }

 private:
  std::shared_ptr<CPageStateCache> cache_;
  recognizer_sources_t sources_;
};

// Gives `services` a page state cache and a recognizer that stores into it, keyed by the
// document IDs that `ids` reports; services that already have either keep what they have.
void add_recognition(extension_services_t& services, document_id_source_t ids, recognizer_sources_t sources = {});

}  // namespace qvext::recognition
