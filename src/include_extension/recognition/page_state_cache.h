// CPageStateCache: the page state of every document of one browser window, keyed by document
// ID, and the questions the Agent link and the feedback display ask about the active page
// (page_state_cache_t of extension_services.h). Recognition writes an entry; readers get their
// own copy, so that a later recognition cannot change what a running flow works on.
//
// Every access to the map holds the cache's lock, and the copies in and out are made under it,
// so a reader never sees a half-written state; the lock is never held across a DOM call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "include_extension/extension_services.h"
#include "include_extension/recognition/page_state.h"
#include "xpcom/nsISupports.h"

namespace qvext::recognition {

// The ID the component gave a document (0: none); with report_missing a document without one
// is traced ("Doc has no ID").
using document_id_source_t = std::function<std::uint32_t(nsISupports* document, bool report_missing)>;

class CPageStateCache final : public page_state_cache_t {
 public:
  explicit CPageStateCache(document_id_source_t ids);

  // With insert: stores a copy of `state` under the document's ID, replacing an entry it has.
  // Without: copies the document's entry into `state` (left untouched when there is none).
  // False when the document has no ID, or (reading) no entry.
  bool cached_state(nsISupports* document, page_state_t& state, bool insert);
  // Erases the document's entry; true when there was one.
  bool cached_erase(nsISupports* document);
  // The active document's entry ("null page state" when there is none); false without one.
  bool get_page_state(nsISupports* active_document, page_state_t& state);
  std::size_t size() const;

  // page_state_cache_t
  void erase(std::uint32_t doc_id) override;
  bool page_is_trained(nsISupports* active_document) override;
  bool screen_is_password_change(nsISupports* active_document) override;
  bool page_is_good_for_logon(nsISupports* active_document) override;
  manifest_icon_options_t page_manifest_options(nsISupports* active_document) override;

 private:
  document_id_source_t ids_;
  mutable std::mutex lock_;
  std::map<std::uint32_t, page_state_t> states_;
};

// The loaded manifests that belong to the page's own site, in load order. The lookup key
// gathers every owner's manifests under a shared suffix (co.uk, a hosting service's user
// pages), so there a manifest counts only when one of its addresses names the page's
// registrable domain (manifest_names_site); elsewhere, and for a state without a page host,
// every loaded manifest counts.
std::vector<const manifests::manifest*> site_manifests(const page_state_t& state);

// Nothing recognized, 2 or 3 password controls on the page, and manifests of the page's own site,
// none of them foreign: the page looks like that site's password-change screen.
bool is_password_change_screen(const page_state_t& state);

}  // namespace qvext::recognition
