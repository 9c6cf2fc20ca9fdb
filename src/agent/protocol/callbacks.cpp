/*
 * Turns what arrived with a request into the record its handler takes. Notice records are decoded
 * from the Agent's block through an in-memory storage, and request records take the browser window
 * and, from the wParam, the reply window. The return of each read_record decides whether the row's
 * handler runs.
 */
#include "agent/protocol/callbacks.h"

#include <string>

#include "agent/storage/message_codec.h"
#include "tracecore/guard.h"
#include "tracecore/trace.h"

namespace ffactions {
namespace {

using serialization::StorageNamed::InMemStorageSpace::CInMemStorage;
using serialization::StorageNamed::InMemStorageSpace::read_error;

// A missing block was traced by the channel; a malformed one is traced here.
bool read_storage(std::span<const std::uint8_t> block, CInMemStorage& storage) {
  // An empty block is taken as missing and is not traced a second time here.
  if (block.empty()) return false;
  read_error why = read_block(block, storage);
  if (why == read_error::none) return true;
  std::string text = std::string("bad block from the Agent: ") +
                     serialization::StorageNamed::InMemStorageSpace::read_error_text(why);
  QV_TRACE_ERROR(text.c_str(), tracecore::status_failure);
  return false;
}

template <class Record>
bool read_with_initial_values(const arrival_t& arrival, Record& record) {
  CInMemStorage storage;
  // The result is true whatever happens: on a missing or malformed block decode is skipped and the
  // record keeps its initial values, and decode's own result is not checked.
  if (read_storage(arrival.block, storage)) decode(storage, record);
  return true;
}

template <class Request>
bool read_request(const arrival_t& arrival, Request& record) {
  record.browser_window = arrival.browser_window;
  // The 32-bit wParam is taken as signed before it becomes a window handle, as the protocol's
  // other handles are.
  record.reply_window = window_from_int(std::int32_t(arrival.argument));
  return true;
}

}  // namespace

bool read_record(const arrival_t& arrival, aborted_notice_t& record) {
  return read_with_initial_values(arrival, record);
}

bool read_record(const arrival_t& arrival, highlight_notice_t& record) {
  return read_with_initial_values(arrival, record);
}

bool read_record(const arrival_t& arrival, version_notice_t& record) {
  CInMemStorage storage;
  // A block that cannot be read and one without a version are both refused, so the handler never
  // sees a version it did not receive.
  if (!read_storage(arrival.block, storage) || !decode(storage, record)) {
    QV_TRACE_ERROR("version notice without a version: ignored", tracecore::status_failure);
    return false;
  }
  return true;
}

bool read_record(const arrival_t& arrival, data_notice_t& record) {
  CInMemStorage storage;
  if (!read_storage(arrival.block, storage)) return false;
  // Unlike the version notice, the decoder's own reason is traced.
  decode_error why = decode(storage, record);
  if (why != decode_error::none) {
    QV_TRACE_ERROR(decode_error_text(why), tracecore::status_failure);
    return false;
  }
  return true;
}

bool read_record(const arrival_t& arrival, fillin_request_t& record) { return read_request(arrival, record); }

bool read_record(const arrival_t& arrival, check_request_t& record) { return read_request(arrival, record); }

}  // namespace ffactions
