#include "include_extension/documents/OperationRecords.h"

#include <cstdio>

#include "tracecore/levels.h"
#include "tracecore/trace.h"
#include "xpcom/nscore.h"

namespace qvext::documents {

std::string operation_kind_name(std::int32_t kind) {
  switch (kind) {
    case op_none: return "none";
    case op_createmani: return "createmani";
    case op_modifyprof: return "modifyprof";
    case op_preparefillindata: return "preparefillindata";
    case op_changepassword: return "changepassword";
    default: return "unknown[" + std::to_string(kind) + "]";
  }
}

bool operation_records_t::start(std::uint32_t doc_id, std::int32_t kind, const manifests::manifest& manifest,
                                const send_fn& send) {
  if (doc_id == 0) return false;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    operation_record_t& record = records_[doc_id];
    if (record.kind != op_none) {
      char text[96];
      std::snprintf(text, sizeof text, "busy %s", operation_kind_name(record.kind).c_str());
      QV_TRACE_ERROR(text, NS_ERROR_FAILURE);
      return false;
    }
    record.kind = kind;
    record.manifest = manifest;
  }
  QV_TRACE(QV_LEVEL(0B) "call_QVAgent for %s", operation_kind_name(kind).c_str());
  // No reply will ever come for a request that did not go out, and only a reply (or the
  // unload) would free the document: without this, every later operation on the page would
  // be refused as busy. A send that throws (the channel reports a missing Agent that way)
  // did not go out either; the exception goes on to the entry's guard.
  auto free_record = [&] {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto it = records_.find(doc_id);
    if (it != records_.end() && it->second.kind == kind) records_.erase(it);
  };
  bool sent = false;
  try {
    sent = send ? send(doc_id) : false;
  } catch (...) {
    free_record();
    throw;
  }
  if (!sent) free_record();
  return sent;
}

std::optional<operation_record_t> operation_records_t::lookup(std::uint32_t request_id, std::uint32_t doc_id) const {
  if (doc_id == 0) return std::nullopt;
  if (doc_id != request_id) {
    QV_TRACE(QV_LEVEL(04) "This is different document.");
    return std::nullopt;
  }
  std::lock_guard<std::recursive_mutex> hold(lock_);
  auto it = records_.find(doc_id);
  if (it == records_.end()) {
    QV_TRACE_ERROR("We have nothing for this requestID.", NS_ERROR_FAILURE);
    return std::nullopt;
  }
  return it->second;
}

void operation_records_t::erase(std::uint32_t doc_id) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  records_.erase(doc_id);
}

bool operation_records_t::contains(std::uint32_t doc_id) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return records_.count(doc_id) != 0;
}

std::size_t operation_records_t::size() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return records_.size();
}

}  // namespace qvext::documents
