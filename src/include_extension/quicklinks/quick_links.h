// Quick links and profile links, the three steps that open a site and log the user on with a
// chosen profile:
//
//   1. QuickLinkToProfileLink: the quick-link address ("...#id=N") becomes the site address of
//      quick-link record N with "qvprofileid=<profile>" appended (to_profile_link).
//   2. OnProfileLink: when the browser loads such an address, the parameter is stripped before
//      the page sees it and the profile becomes pending on the document (on_profile_link).
//   3. At the activation that finds the page recognized, the pending profile is filled in: the
//      component asks the Agent for it with a fill-in request (fill_in_at_activation).
//
// The pending profile ID is kept by the component (documents::document_tracker_t::profile_ids,
// mirrored into "qvffagent_profileid"), never read back from the page, and only profile links
// that step 1 built in this process a short while before can set it (issued_links.h).
//
//   auto links = make_quick_links(store_records(settings, locations), documents);
//   links->fill_in_at_activation(document, recognizer, requests);  // at each activation
//
// Everything runs on the browser's user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "agent/settings/settings.h"
#include "include_extension/documents/document_tracker.h"
#include "include_extension/handlers/agent_requests.h"
#include "include_extension/recognition/recognizer.h"
#include "include_extension/quicklinks/issued_links.h"
#include "include_extension/quicklinks/profile_link.h"
#include "manifest/locations/template_roots.h"
#include "manifest/model.h"
#include "manifest/quicklinks/quicklink_store.h"
#include "xpcom/nsISupports.h"
#include "xpcom/nsStringAPI.h"

namespace qvext::quicklinks {

// The quick-link record that a quick-link number designates (the store's get_quicklinkinfo:
// record number - 2 of the visible list, traced under "get_quicklinkinfo").
using record_source_fn = std::function<manifests::quicklinks::quicklink_info_t(std::int32_t number)>;

class quick_links_service_t final {
 public:
  // documents must outlive this object (both belong to one browser window). issued: the profile
  // links built and accepted (null: the process's registry).
  quick_links_service_t(record_source_fn records, documents::document_tracker_t& documents,
                        std::shared_ptr<issued_links_t> issued = nullptr);

  // Writes the site address for the quick-link address to uri_out, or the empty text when the
  // address names no record. Traces "Quicklink res:" with the address and number, then
  // "Failed to convert QL # = %d" (error) or "Quicklink url:" with the result and profile ID.
  void to_profile_link(const nsAString& uri_in, nsAString& uri_out);

  // Writes uri_in without its "qvprofileid=" parameter to uri_out and *found (1 when it had
  // one). The profile becomes pending on the document only when this process built that
  // profile link (to_profile_link, in any window) for this site address within
  // issued_links_t::kLifetime; otherwise "profile link not issued here: ignored" is traced as
  // an error. A pending ID that cannot be recorded (not a positive number, or the mirror cannot
  // be written) traces "Failed to set QL ATTR".
  void on_profile_link(nsISupports* document, const nsAString& uri_in, nsAString& uri_out, PRInt32* found);

  // Runs in the trace scope "CExtensionImpl::fillInQuickLink". With a profile pending on the
  // document and the page recognized, the pending ID goes and the fill-in request for the
  // recognized manifest starts with the ID as profile index ("Fill-in SentOut " traced with the
  // document when it went out). A page without state ("null page state"), not recognized, or
  // whose form choice was cancelled keeps the ID for a later activation.
  void fill_in_at_activation(nsISupports* active_document, recognition::page_recognizer_t& recognition,
                             handlers::agent_requests_t& requests);

  issued_links_t& issued() noexcept { return *issued_; }

 private:
  void remember_profile(nsISupports* document, const stripped_link_t& link);

  record_source_fn records_;
  documents::document_tracker_t& documents_;
  std::shared_ptr<issued_links_t> issued_;
};

std::shared_ptr<quick_links_service_t> make_quick_links(record_source_fn records, documents::document_tracker_t& documents,
                                                        std::shared_ptr<issued_links_t> issued = nullptr);

// The records of the installation's quick-link file, read through the quick-link store afresh
// for every number (the file the setting "quicklink_filename" names).
record_source_fn store_records(std::shared_ptr<agent_settings::settings_t> settings,
                               manifests::locations::template_locations_t& locations);

}  // namespace qvext::quicklinks
