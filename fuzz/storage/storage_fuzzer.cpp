// Any byte string as a storage block: the reader must stay inside it, stop cleanly, and keep a
// tree that writes and reads back unchanged; every record decoder must cope with what it kept.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "agent/storage/message_codec.h"

namespace {

using namespace ffactions;
using serialization::CMemoryObjectEx;
using serialization::StorageNamed::InMemStorageSpace::read_error;

void check(bool ok) {
  if (!ok) std::abort();
}

bool same_bytes(const CMemoryObjectEx& a, const CMemoryObjectEx& b) {
  return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(nullptr), b.data(nullptr), a.size()) == 0);
}

// A record decoded from a storage survives being encoded and decoded again.
template <class R, class Encode>
void record_round_trip(const CInMemStorage& st, Encode encode_fn) {
  R first{};
  decode(st, first);
  CInMemStorage again;
  encode_fn(first, again);
  R second{};
  decode(again, second);
  check(first == second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CInMemStorage st;
  const read_error why = read_block({data, size}, st);
  if (why == read_error::bad_header) check(st.root().empty());

  // What was kept is a well-formed tree: it writes, reads back whole, and writes the same.
  CMemoryObjectEx out;
  const std::size_t n = st.serialize(out);
  check(n != 0 && n == out.size());
  CInMemStorage back;
  read_error why2 = read_error::truncated;
  check(back.parse(out, &why2) == n && why2 == read_error::none);
  CMemoryObjectEx out2;
  check(back.serialize(out2) == n && same_bytes(out, out2));

  auto enc = [](const auto& r, CInMemStorage& s) { encode(r, s); };
  record_round_trip<aborted_notice_t>(st, enc);
  record_round_trip<version_notice_t>(st, enc);
  record_round_trip<highlight_notice_t>(st, enc);
  record_round_trip<data_notice_t>(st, enc);
  record_round_trip<highlight_rect_t>(st, enc);
  record_round_trip<reply_window_t>(st, enc);
  record_round_trip<agent_request_t>(st, [](const agent_request_t& r, CInMemStorage& s) { encode_profile_operation(r, s); });
  record_round_trip<training_request_t>(st, [](const training_request_t& r, CInMemStorage& s) { encode_create_manifest(r, s); });
  return 0;
}
