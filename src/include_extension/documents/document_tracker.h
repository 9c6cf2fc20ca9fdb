// The documents of one browser window as the component tracks them: which one is active, the
// ID each was given, and what the component has asked the Agent to do for each (one operation
// record per document). CExtensionImpl drives it from the browser's events; the Agent's
// request handlers reach it through handler_context_t.
//
// Everything runs on the browser's user-interface thread.
#pragma once

#include <cstdint>
#include <optional>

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

  // The document leaves the window: its operation record and its ID go. Returns the ID it had
  // (0: none), so that what else is keyed by it can go too.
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
  tick_source_t ticks_;
  nsCOMPtr<nsISupports> active_;
  operation_records_t operations_;
};

}  // namespace qvext::documents
