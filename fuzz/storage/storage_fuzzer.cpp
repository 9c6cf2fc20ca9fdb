// Any byte string as a storage block: the reader must stay inside it, stop cleanly, and keep a
// tree that writes and reads back unchanged; every record decoder must cope with what it kept.
// Resource bounds per input: the tree holds no more entries than the block's length allows, and
// a data notice's decoded texts stay within a small multiple of the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "agent/storage/message_codec.h"

namespace {

using namespace ffactions;
using serialization::CMemoryObjectEx;
using serialization::StorageNamed::InMemStorageSpace::CSSection;
using serialization::StorageNamed::InMemStorageSpace::CSSectionsArray;
using serialization::StorageNamed::InMemStorageSpace::CSValuesArray;
using serialization::StorageNamed::InMemStorageSpace::entry_budget;
using serialization::StorageNamed::InMemStorageSpace::read_error;
using serialization::StorageNamed::InMemStorageSpace::type_section;
using serialization::StorageNamed::InMemStorageSpace::type_sections_array;
using serialization::StorageNamed::InMemStorageSpace::type_values_array;

void check(bool ok) {
  if (!ok) std::abort();
}

bool same_bytes(const CMemoryObjectEx& a, const CMemoryObjectEx& b) {
  return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(nullptr), b.data(nullptr), a.size()) == 0);
}

// The entries below a section, as the reader counts them.
std::size_t entries_below(const CSSection& s) {
  std::size_t n = 0;
  for (const auto& [name, e] : s.entries()) {
    ++n;
    if (e->type_code() == type_section) {
      n += entries_below(static_cast<const CSSection&>(*e));
    } else if (e->type_code() == type_sections_array) {
      for (const auto& item : static_cast<const CSSectionsArray&>(*e).items()) n += 1 + entries_below(*item);
    } else if (e->type_code() == type_values_array) {
      n += static_cast<const CSValuesArray&>(*e).size();
    }
  }
  return n;
}

std::size_t text_bytes(const data_notice_t& d) {
  std::size_t n = 2 * d.manifest_xml.size() + 2 * d.data.profile_name.size() + 2 * d.data.qlink_name.size() +
                  d.data.update_date.size();
  for (const auto& item : d.data.items)
    n += 2 * item.displayname.size() + 2 * item.value.view().size() + item.dbname.size();
  return n;
}

template <class R>
void decode_any(const CInMemStorage& st, R& r) {
  if constexpr (std::is_void_v<decltype(decode(st, r))>) decode(st, r);
  else (void)decode(st, r);
}

// A record decoded from a storage survives being encoded and decoded again.
template <class R, class Encode>
void record_round_trip(const CInMemStorage& st, Encode encode_fn) {
  R first{};
  decode_any(st, first);
  CInMemStorage again;
  encode_fn(first, again);
  R second{};
  decode_any(again, second);
  check(first == second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CInMemStorage st;
  const read_error why = read_block({data, size}, st);
  if (why == read_error::bad_header) check(st.root().empty());
  check(entries_below(st.root()) <= entry_budget(size));

  // What was kept is a well-formed tree: it writes, and reads back whole and writes the same.
  // The one reason the written block may be refused is the entry budget: the writer may write a
  // tree shorter than it was read, and so denser than the budget allows.
  CMemoryObjectEx out;
  const std::size_t n = st.serialize(out);
  check(n != 0 && n == out.size());
  CInMemStorage back;
  read_error why2 = read_error::truncated;
  const std::size_t read = back.parse(out, &why2);
  if (why2 == read_error::none) {
    check(read == n);
    CMemoryObjectEx out2;
    check(back.serialize(out2) == n && same_bytes(out, out2));
  } else {
    check(why2 == read_error::too_many_entries && entries_below(st.root()) + 1 >= entry_budget(n));
  }

  auto enc = [](const auto& r, CInMemStorage& s) { encode(r, s); };
  record_round_trip<aborted_notice_t>(st, enc);
  record_round_trip<version_notice_t>(st, enc);
  record_round_trip<highlight_notice_t>(st, enc);
  record_round_trip<data_notice_t>(st, enc);
  data_notice_t notice;
  (void)decode(st, notice);
  check(text_bytes(notice) <= 5 * size + 64 * 1024);  // items within their budget, the rest once
  record_round_trip<highlight_rect_t>(st, enc);
  record_round_trip<reply_window_t>(st, enc);
  record_round_trip<agent_request_t>(st, [](const agent_request_t& r, CInMemStorage& s) { encode_profile_operation(r, s); });
  record_round_trip<training_request_t>(st, [](const training_request_t& r, CInMemStorage& s) { encode_create_manifest(r, s); });
  return 0;
}
