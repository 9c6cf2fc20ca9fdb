// CPageStateCache: the page state of every document of one browser window, keyed by document
// ID, and the questions the Agent link and the feedback display ask about the active page.
// Recognition writes an entry, and with it the page's verdict: what those questions read,
// worked out once. A question copies the small verdict, a flow that fills copies the whole state;
// either way a later recognition cannot change what a running flow works on.
//
// Every access to the map holds the cache's lock, and the copies in and out are made under it,
// so a reader never sees a half-written state; the lock is never held across a DOM call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "include_extension/recognition/page_state.h"
#include "vocabulary/window_vocabulary.h"
#include "xpcom/nsISupports.h"

namespace qvext::recognition {

// The ID the component gave a document (0: none); with report_missing a document without one
// is traced ("Doc has no ID").
using document_id_source_t = std::function<std::uint32_t(nsISupports* document, bool report_missing)>;

using vocabulary::manifest_icon_options_t;

// What the questions about a page read of its stored state. Worked out at every recognition,
// so it holds only what is cheap to work out; the names of the site's manifests, which only
// training sends, are read from the state when asked for.
struct page_verdict_t {
  bool has_state = false;        // recognition stored a page state for the document
  std::size_t recognized = 0;   // forms recognized
  bool password_change = false;  // is_password_change_screen
  bool good_for_logon = false;   // the page holds a password control
  bool one_form_icon = false;    // one form recognized, and its current form exists
  manifest_icon_options_t icon_options;  // that form's icon choice
  std::string first_recognized;          // full name of the first recognized manifest
};

// The verdict of a stored state.
page_verdict_t verdict_of(const page_state_t& state);

class CPageStateCache final {
 public:
  explicit CPageStateCache(document_id_source_t ids);

  // With insert: stores a copy of `state` under the document's ID, replacing an entry it has,
  // with its verdict (also copied to `stored`, when given). Without: copies the document's entry
  // into `state` (left untouched when there is none). False when the document has no ID, or
  // (reading) no entry.
  bool cached_state(nsISupports* document, page_state_t& state, bool insert, page_verdict_t* stored = nullptr);
  // Erases the document's entry; true when there was one.
  bool cached_erase(nsISupports* document);
  // Copies the document's verdict into `verdict`; false when it has no ID or no entry. Traced as
  // cached_state is.
  bool cached_verdict(nsISupports* document, page_verdict_t& verdict);
  // The active document's verdict ("null page state" when there is none); false without one.
  bool get_page_verdict(nsISupports* active_document, page_verdict_t& verdict);
  std::size_t size() const;

  void erase(std::uint32_t doc_id);
  // At least one form of the page was recognized.
  bool page_is_trained(nsISupports* active_document);
  // Nothing recognized, but the page looks like a password-change screen of a known site.
  bool screen_is_password_change(nsISupports* active_document);
  // The page holds a password control.
  bool page_is_good_for_logon(nsISupports* active_document);
  manifest_icon_options_t page_manifest_options(nsISupports* active_document);

 private:
  struct entry_t {
    page_state_t state;
    page_verdict_t verdict;
  };
  document_id_source_t ids_;
  mutable std::mutex lock_;
  std::map<std::uint32_t, entry_t> states_;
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
