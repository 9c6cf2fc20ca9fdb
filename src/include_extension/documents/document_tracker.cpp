/*
 * Keeps one window's document state: an ID store, a profile-ID store, the active document, the
 * popups this window marked and the operation records keyed by document ID. activate assigns an ID
 * before it makes a document active. unload reads the ID first so it can erase the operation
 * record filed under it, and only then removes the ID and the profile ID. Popups are held by their
 * nsISupports identity, so the same document reached through another interface is found again. The
 * destructor unmarks every popup still held from process_popup_addresses().
 */
#include "include_extension/documents/document_tracker.h"

#include <algorithm>
#include <cstdint>

#include "tracecore/levels.h"
#include "include_extension/documents/DocumentAddress.h"
#include "include_extension/dom/Utils.h"
#include "platform/platform.h"
#include "tracecore/trace.h"

namespace qvext::documents {
namespace {

// The default clock for new IDs, used when the constructor is given a null tick source.
std::uint32_t system_ticks() { return platform::tick_count(); }

}  // namespace

document_tracker_t::document_tracker_t(tick_source_t ticks) : ids_(ticks ? ticks : &system_ticks) {}

document_tracker_t::~document_tracker_t() {
  // Only documents this tracker marked are unmarked; popups_ lists each of them once.
  for (const nsCOMPtr<nsISupports>& popup : popups_) process_popup_addresses().unmark(popup);
}

void document_tracker_t::mark_popup(nsISupports* document, std::u16string_view opener) {
  // Queried as nsISupports so that the key is the object's identity, which is what the find below
  // and unload compare.
  nsCOMPtr<nsISupports> key = do_QueryInterface(document);
  if (!key) return;
  process_popup_addresses().mark(key, opener);
  // The find keeps popups_ free of duplicates when a popup is marked again; the address mark
  // itself is simply redone with the new opener.
  if (std::find(popups_.begin(), popups_.end(), key) == popups_.end()) popups_.push_back(key);
  nsCOMPtr<nsIDOMDocument> doc = do_QueryInterface(document);
  static_cast<void>(qvext::dom::SetDocAttr(doc, kWindowUriAttribute, opener));  // traced when it fails
}

nsCOMPtr<nsIDOMDocument> document_tracker_t::getActiveDocument() const {
  nsCOMPtr<nsIDOMDocument> document = do_QueryInterface(active_);
  QV_TRACE(QV_LEVEL(02) "getActiveDocument = 0x%X", unsigned(reinterpret_cast<std::uintptr_t>(document.get())));
  return document;
}

bool document_tracker_t::activate(nsISupports* document) {
  // Cleared first, so a failed ID assignment leaves no active document rather than the previous
  // one.
  active_ = nullptr;
  if (!ids_.assign(document)) return false;
  active_ = document;
  return true;
}

void document_tracker_t::drop_active_document() {
  if (active_) {
    trace_document(QV_LEVEL(02) "Active document ", active_);
    active_ = nullptr;
    QV_TRACE("done");
  } else {
    QV_TRACE(QV_LEVEL(04) "null entry[startup] document.");
  }
}

std::uint32_t document_tracker_t::unload(nsISupports* document) {
  // Read before the remove below, since the operation record is keyed by this ID; 0 means the
  // document never got one.
  std::uint32_t id = ids_.get(document, true);
  if (id != 0) operations_.erase(id);
  static_cast<void>(ids_.remove(document));  // traced when the mirror stays; the record is gone
  // The profile ID's mirror is removed only when the document had a profile ID record.
  if (profile_ids_.erase(document) != 0) static_cast<void>(profile_ids_.remove_mirror(document));
  nsCOMPtr<nsISupports> key = do_QueryInterface(document);
  // A null key matches nothing, so a document that answers no nsISupports, like one never marked,
  // skips the popup cleanup.
  if (auto it = std::find(popups_.begin(), popups_.end(), key); key && it != popups_.end()) {
    process_popup_addresses().unmark(key);
    popups_.erase(it);
    nsCOMPtr<nsIDOMDocument> doc = do_QueryInterface(document);
    static_cast<void>(qvext::dom::RemoveDocAttr(doc, kWindowUriAttribute));  // traced when it fails
  }
  return id;
}

bool document_tracker_t::start_operation(nsISupports* document, std::int32_t kind, const manifests::manifest& manifest,
                                         const operation_records_t::send_fn& send) {
  std::uint32_t id = ids_.get(document, true);
  if (id == 0) return false;
  return operations_.start(id, kind, manifest, send);
}

std::optional<operation_record_t> document_tracker_t::lookup_operation(std::uint32_t request_id,
                                                                       nsISupports* document) const {
  std::uint32_t id = ids_.get(document, true);
  if (id == 0) return std::nullopt;
  return operations_.lookup(request_id, id);
}

}  // namespace qvext::documents
