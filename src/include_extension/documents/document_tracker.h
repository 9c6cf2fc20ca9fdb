// The documents of one browser window as the component tracks them: which one is active, the
// ID each was given (kept here, keyed by the document object; the page's attributes only
// mirror it, see DocumentIds.h), the opener's address of each popup document it marked
// (DocumentAddress.h), and what the component has asked the Agent to do for each (one
// operation record per document). CExtensionImpl drives it from the browser's events; the Agent's
// request handlers reach it by reference.
//
// Everything runs on the browser's user-interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "include_extension/documents/DocumentIds.h"
#include "include_extension/documents/OperationRecords.h"
#include "manifest/model.h"
#include "xpcom/dom/nsIDOMDocument.h"
#include "xpcom/nsCOMPtr.h"

namespace qvext::documents {

class document_tracker_t {
 public:
  // ticks: the clock that new document IDs come from (null: the system's tick count).
  explicit document_tracker_t(tick_source_t ticks = nullptr);
  // The popups this window marked are unmarked.
  ~document_tracker_t();
  document_tracker_t(const document_tracker_t&) = delete;
  document_tracker_t& operator=(const document_tracker_t&) = delete;

  // The active document asked as nsIDOMDocument, or null ("getActiveDocument = 0x..." traced).
  nsCOMPtr<nsIDOMDocument> getActiveDocument() const;
  bool has_active_document() const noexcept { return active_ != nullptr; }

  // Makes the document the active one after giving it an ID unless it has one. Without an ID
  // (the write failed, traced) there is no active document and the answer is false.
  [[nodiscard]] bool activate(nsISupports* document);
  // Forgets the active document: traced as "Active document [...]" and "done", or as
  // "null entry[startup] document." when there was none.
  void drop_active_document();
  // Forgets the active document without a trace (the window goes away).
  void clear_active_document() noexcept { active_ = nullptr; }

  // The document's ID as the component gave it (0: none; see DocumentIds.h for the traces).
  std::uint32_t document_id(nsISupports* document, bool report_missing = false) const {
    return ids_.get(document, report_missing);
  }
  // The profile IDs documents are filled in with, by the same rule as document IDs (mirrored in
  // decimal).
  mirrored_ids_t& profile_ids() noexcept { return profile_ids_; }
  // How many documents hold an ID.
  std::size_t tracked_documents() const noexcept { return ids_.size(); }

  // A popup window's document, opened by the page at `opener`: the opener's address stands in
  // for the document's own (document_address) until the document unloads, and is mirrored into
  // "qvffagent_windowuri".
  void mark_popup(nsISupports* document, std::u16string_view opener);

  // The document leaves the window: its operation record, its ID and its profile ID go, a
  // popup's recorded address and its mirror, and the reference the component held on it.
  // Returns the ID it had (0: none), so that what else is keyed by it can go too.
  std::uint32_t unload(nsISupports* document);

  // Starts an operation with the Agent for the document (refused while another one is under
  // way); send receives the request ID, which is the document's ID.
  [[nodiscard]] bool start_operation(nsISupports* document, std::int32_t kind, const manifests::manifest& manifest,
                                     const operation_records_t::send_fn& send);
  // The record for an Agent reply with request_id about the document.
  std::optional<operation_record_t> lookup_operation(std::uint32_t request_id, nsISupports* document) const;
  void erase_operation(std::uint32_t doc_id) { operations_.erase(doc_id); }
  const operation_records_t& operations() const noexcept { return operations_; }

 private:
  document_ids_t ids_;
  mirrored_ids_t profile_ids_{kProfileIdAttribute, "profileID", mirrored_ids_t::text_t::decimal};
  nsCOMPtr<nsISupports> active_;
  std::vector<nsCOMPtr<nsISupports>> popups_;  // marked by this window, by identity
  operation_records_t operations_;
};

}  // namespace qvext::documents
