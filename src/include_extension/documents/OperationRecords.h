// What the component has asked the Agent to do for each document: one record per document
// ID, holding the kind of operation under way and a copy of the manifest it is about. A
// document has at most one operation under way; a record returns to idle only by being erased
// (the Agent aborted or delivered, or the document unloaded).
//
// The map has its own lock, held only while the map is read or changed: Agent requests reach
// it re-entrantly from window messages handled on the same thread, so the lock is recursive,
// and it is never held while the Agent is called.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "manifest/model.h"

namespace qvext::documents {

enum operation_kind_t : std::int32_t {
  op_none = 0,
  op_createmani = 1,
  op_modifyprof = 2,
  op_preparefillindata = 3,
  op_changepassword = 4,
};

// "none", "createmani", "modifyprof", "preparefillindata", "changepassword", or "unknown[%d]".
std::string operation_kind_name(std::int32_t kind);

struct operation_record_t {
  std::int32_t kind = op_none;  // 0: idle
  manifests::manifest manifest;
};

class operation_records_t {
 public:
  // Sends a request whose request ID is the given document ID; returns whether it went out.
  using send_fn = std::function<bool(std::uint32_t request_id)>;

  // Starts `kind` for the document: refused (false, "busy <kind under way>") while another
  // operation is under way for it; otherwise the record takes kind and manifest, the lock is
  // released, "call_QVAgent for <kind>" is traced and send(doc_id) decides the result. A
  // request that could not be sent (send returned false or threw, the exception passing on)
  // leaves the document idle again. A document ID of 0 starts
  // nothing.
  [[nodiscard]] bool start(std::uint32_t doc_id, std::int32_t kind, const manifests::manifest& manifest, const send_fn& send);

  // A copy of the record for a reply with request_id about the document doc_id. Fails
  // ("This is different document.") when the reply is about another document, and ("We have
  // nothing for this requestID.") when there is no record. The record stays in the map.
  std::optional<operation_record_t> lookup(std::uint32_t request_id, std::uint32_t doc_id) const;

  // Removes the document's record; an absent record is ignored.
  void erase(std::uint32_t doc_id);

  bool contains(std::uint32_t doc_id) const;
  std::size_t size() const;

 private:
  mutable std::recursive_mutex lock_;
  std::map<std::uint32_t, operation_record_t> records_;
};

}  // namespace qvext::documents
