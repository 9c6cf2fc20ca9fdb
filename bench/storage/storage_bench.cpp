// A data notice with 10 profile items: our storage written to a block and read back, side by
// side with msgpack-c packing the same tree and unpacking it into its object tree.
#include <benchmark/benchmark.h>

#include <string>

#include "agent/storage/message_codec.h"
#include "bench_report.h"
#include "platform/utf.h"

#ifdef QV_HAVE_MSGPACK
#include <msgpack.hpp>
#endif

namespace {

using namespace ffactions;
using serialization::CMemoryObjectEx;
using serialization::StorageNamed::InMemStorageSpace::CSSection;
using serialization::StorageNamed::InMemStorageSpace::read_error;
using serialization::StorageNamed::InMemStorageSpace::read_error_text;

// Builds the record shared by the storage and msgpack benchmarks. Each item gets a one-character
// suffix, char16_t(u'0' + i), which is a digit only while i stays below 10. At i = 10 it would be
// ':'.
data_notice_t sample_notice() {
  data_notice_t n;
  n.request_id = 0x1234;
  n.manifest_xml =
      u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest name=\"mail.example.com\" version=\"2\">"
      u"<form index=\"0\" name=\"logon\"><detection names=\"[sid]user:[sid]pass:[sid]go\"/>"
      u"<field type=\"1\" accid=\"1\" fieldid=\"1\" name=\"user\"/><field type=\"2\" accid=\"2\" "
      u"fieldid=\"2\" name=\"pass\"/><field type=\"5\" accid=\"3\" fieldid=\"3\" name=\"go\"/></form>"
      u"</manifest>";
  n.is_change_password_profile = false;
  n.data.operation = 3;
  n.data.profile_index = 2;
  n.data.profile_name = u"Work mail";
  n.data.qlink_name = u"mail";
  n.data.submit_profile = 1;
  n.data.update_date = "2024-05-01 10:30";
  n.data.form_index = 0;
  n.data.qlwocred = false;
  for (int i = 0; i < 10; ++i) {
    profile_item_t item;
    item.value_op = i % 2;
    item.displayname_op = 0;
    item.displayname = u"Field number " + std::u16string(1, char16_t(u'0' + i));
    item.value = platform::secret_u16_t(u"value-of-field-" + std::u16string(1, char16_t(u'0' + i)));
    item.dbname = "field" + std::to_string(i);
    item.memid = i + 1;
    n.data.items.push_back(std::move(item));
  }
  return n;
}

// The notice is encoded once, outside the timed loop. Each iteration serializes into a fresh block
// and parses that block into a fresh storage. Reading the root's size keeps the parse from being
// discarded.
void BM_StorageBlock_SerializeParse(benchmark::State& state) {
  CInMemStorage st;
  encode(sample_notice(), st);
  std::size_t bytes = 0;
  for (auto _ : state) {
    CMemoryObjectEx block;
    bytes = st.serialize(block);
    CInMemStorage back;
    back.parse(block);
    benchmark::DoNotOptimize(back.root().size());
  }
  // bytes holds the size of the last block written. Every iteration writes the same tree, so that
  // is the size of each block. It appears as block_bytes and, multiplied by the iteration count,
  // as bytes processed.
  state.counters["block_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_StorageBlock_SerializeParse);

// The two halves apart, to see where the time goes.
void BM_StorageBlock_Serialize(benchmark::State& state) {
  CInMemStorage st;
  encode(sample_notice(), st);
  for (auto _ : state) {
    CMemoryObjectEx block;
    benchmark::DoNotOptimize(st.serialize(block));
  }
}
BENCHMARK(BM_StorageBlock_Serialize);

void BM_StorageBlock_Parse(benchmark::State& state) {
  CInMemStorage st;
  encode(sample_notice(), st);
  CMemoryObjectEx block;
  // A return of 0 is treated as failure, and the benchmark is skipped rather than timing parses of
  // a bad block.
  if (st.serialize(block) == 0) {
    state.SkipWithError("serialize failed");
    return;
  }
  for (auto _ : state) {
    CInMemStorage back;
    benchmark::DoNotOptimize(back.parse(block));
  }
}
BENCHMARK(BM_StorageBlock_Parse);

// The tree of the storage's public types built from the record through its setters, with no
// block at all: the sections, maps, shared entries and value objects that callers hold and
// iterate, and that a parse has to produce.
void BM_StorageTree_Build(benchmark::State& state) {
  // The record is built once, outside the loop, so only encode into a new storage is timed.
  const data_notice_t notice = sample_notice();
  for (auto _ : state) {
    CInMemStorage st;
    encode(notice, st);
    benchmark::DoNotOptimize(st.root().size());
  }
}
BENCHMARK(BM_StorageTree_Build);

// A block of about 1 MB: an array of sections shaped like profile items (a name, a display
// name, a value, three integers), as many as fill a megabyte.
CMemoryObjectEx megabyte_block() {
  CInMemStorage st;
  auto items = st.get_sections_array("profileitems", true);
  CMemoryObjectEx block;
  // The loop stops only at a multiple of 256 items whose encoded size has reached 1 MiB, so
  // encoded_size runs once per 256 appends. Example: if the size first passes 1 MiB with the
  // 5,000th item, the check at i = 4864 still sees less, and the array ends with 5,120 items.
  for (int i = 0; i % 256 != 0 || st.root().encoded_size() < (1u << 20); ++i) {
    CSSection& item = *items->append();
    const std::string n = std::to_string(i);
    // If any setter fails, the function returns before serialize has run. The caller tests the
    // block's empty() to decide whether to skip.
    if (!st.set_narrow("dbname", "field" + n, &item) ||
        !st.set_wide("displayname", u"Display name of field " + platform::utf8_to_utf16(n), &item) ||
        !st.set_wide("value", u"a value of some forty characters, " + platform::utf8_to_utf16(n), &item) ||
        !st.set_int("displayname_op", 0, &item) || !st.set_int("memid", i, &item) || !st.set_int("value_op", 1, &item))
      return block;
  }
  // A failed serialize also ends as an empty block, the single failure signal the caller tests.
  if (st.serialize(block) == 0) block.clear();
  return block;
}

void BM_StorageBlock_Parse1MB(benchmark::State& state) {
  const CMemoryObjectEx block = megabyte_block();
  if (block.empty()) {
    state.SkipWithError("the block could not be built");
    return;
  }
  std::size_t entries = 0;
  for (auto _ : state) {
    CInMemStorage back;
    // why is reset each iteration, and any reported error skips the benchmark with
    // read_error_text's wording.
    read_error why = read_error::none;
    benchmark::DoNotOptimize(back.parse(block, &why));
    if (why != read_error::none) state.SkipWithError(read_error_text(why));
    entries = back.find_section("profileitems") ? 0 : 1;
    benchmark::DoNotOptimize(entries);
  }
  std::size_t peak = 0;
  {
    // One further parse runs outside the timed loop, under the heap meter. The inner scope
    // destroys the storage while the meter is still alive, before peak() is read.
    qvbench::heap_meter_t heap;
    {
      CInMemStorage back;
      benchmark::DoNotOptimize(back.parse(block));
    }
    peak = heap.peak();
  }
  // Peak heap next to the block size shows the parse's memory cost against its input. report_heap
  // receives both numbers.
  state.counters["block_bytes"] = double(block.size());
  state.counters["peak_heap_bytes"] = double(peak);
  qvbench::report_heap("parse a 1 MB storage block", peak, block.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_StorageBlock_Parse1MB)->Unit(benchmark::kMillisecond);

// The whole path a notice takes: record to storage to block, and back to a record.
void BM_StorageRecord_RoundTrip(benchmark::State& state) {
  // Each iteration covers the whole path: encode, serialize, parse and decode. Decode's result and
  // the item count are kept so the last steps are not discarded.
  const data_notice_t notice = sample_notice();
  for (auto _ : state) {
    CInMemStorage st;
    encode(notice, st);
    CMemoryObjectEx block;
    benchmark::DoNotOptimize(st.serialize(block));
    CInMemStorage back;
    back.parse(block);
    data_notice_t out;
    benchmark::DoNotOptimize(decode(back, out));
    benchmark::DoNotOptimize(out.data.items.size());
  }
}
BENCHMARK(BM_StorageRecord_RoundTrip);

#ifdef QV_HAVE_MSGPACK
// The same tree for msgpack: maps keyed by the same names, integers and flags as such, narrow
// text as str, wide text as bin holding the same UTF-16LE bytes and NUL our values carry.
struct mp_item {
  int value_op, displayname_op, memid;
  std::string displayname, value, dbname;
};
struct mp_notice {
  int request_id;
  std::string manifest;
  bool change_password;
  int operation, profile_index, submit_profile, form_index;
  bool qlwocred;
  std::string profile_name, qlink_name, update_date;
  std::vector<mp_item> items;
};

// Each UTF-16 code unit becomes two bytes, low byte first, and two zero bytes end the string. For
// example, u"ab" gives 61 00 62 00 00 00, six bytes in all, so n units yield 2n + 2 bytes.
std::string wide_bytes(const std::u16string& s) {
  std::string out;
  for (char16_t u : s) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  out.append(2, '\0');
  return out;
}

mp_notice mp_sample() {
  const data_notice_t n = sample_notice();
  // The values follow mp_notice's field order. Several int and std::string fields sit side by
  // side, so reordering the struct would put values in the wrong fields without any compile error.
  mp_notice m{static_cast<int>(n.request_id), wide_bytes(n.manifest_xml), n.is_change_password_profile,
              n.data.operation, n.data.profile_index, n.data.submit_profile, n.data.form_index,
              n.data.qlwocred, wide_bytes(n.data.profile_name), wide_bytes(n.data.qlink_name),
              n.data.update_date, {}};
  for (const auto& i : n.data.items)
    m.items.push_back({i.value_op, i.displayname_op, i.memid, wide_bytes(i.displayname), wide_bytes(std::u16string(i.value.view())), i.dbname});
  return m;
}

template <class Packer>
void key(Packer& pk, const char* name) {
  // Writes a str header with the length, then the bytes. name must end in NUL for strlen to work.
  const std::size_t n = std::strlen(name);
  pk.pack_str(static_cast<std::uint32_t>(n));
  pk.pack_str_body(name, static_cast<std::uint32_t>(n));
}
template <class Packer>
void bin(Packer& pk, const std::string& s) {
  // Works like key, but writes bin, so the zero bytes from wide_bytes travel as data.
  pk.pack_bin(static_cast<std::uint32_t>(s.size()));
  pk.pack_bin_body(s.data(), static_cast<std::uint32_t>(s.size()));
}

void pack(msgpack::packer<msgpack::sbuffer>& pk, const mp_notice& m) {
  // Msgpack maps carry no end marker, so each count must equal the pairs that follow: 4 at the
  // top, 9 in datatofillin and 6 per item. The comma operator writes each key before its value.
  pk.pack_map(4);
  key(pk, "datatofillin");
  pk.pack_map(9);
  key(pk, "formindex"), pk.pack(m.form_index);
  key(pk, "operation"), pk.pack(m.operation);
  key(pk, "profileindex"), pk.pack(m.profile_index);
  key(pk, "profileitems");
  pk.pack_array(static_cast<std::uint32_t>(m.items.size()));
  for (const auto& i : m.items) {
    pk.pack_map(6);
    key(pk, "dbname"), pk.pack(i.dbname);
    key(pk, "displayname"), bin(pk, i.displayname);
    key(pk, "displayname_op"), pk.pack(i.displayname_op);
    key(pk, "memid"), pk.pack(i.memid);
    key(pk, "value"), bin(pk, i.value);
    key(pk, "value_op"), pk.pack(i.value_op);
  }
  // These five pairs complete datatofillin's nine. ischangepasswordprofile then belongs to the top
  // map again.
  key(pk, "profilename"), bin(pk, m.profile_name);
  key(pk, "qlinkname"), bin(pk, m.qlink_name);
  key(pk, "qlwocred"), pk.pack(m.qlwocred);
  key(pk, "submitprofile"), pk.pack(m.submit_profile);
  key(pk, "updatedate"), pk.pack(m.update_date);
  key(pk, "ischangepasswordprofile"), pk.pack(m.change_password);
  key(pk, "manifestasstring"), bin(pk, m.manifest);
  key(pk, "requestID"), pk.pack(m.request_id);
}

void BM_Msgpack_PackUnpack(benchmark::State& state) {
  const mp_notice m = mp_sample();
  std::size_t bytes = 0;
  for (auto _ : state) {
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> pk(buffer);
    pack(pk, m);
    bytes = buffer.size();
    // Unpacking builds msgpack's object tree, the counterpart of parse. Reading the top map's size
    // keeps that tree live.
    msgpack::object_handle oh = msgpack::unpack(buffer.data(), buffer.size());
    benchmark::DoNotOptimize(oh.get().via.map.size);
  }
  state.counters["block_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Msgpack_PackUnpack);
#endif

}  // namespace

int main(int argc, char** argv) {
  // Every row uses msgpack's pack plus unpack as its reference. The write, the parse and the tree
  // build are each set against that same whole round trip.
  return qvbench::run(argc, argv,
                      {
                          {"storage block write + parse, data notice", "BM_StorageBlock_SerializeParse",
                           "BM_Msgpack_PackUnpack", 1.0},
                          {"the write alone / msgpack pack + unpack", "BM_StorageBlock_Serialize",
                           "BM_Msgpack_PackUnpack", 0},
                          {"the parse alone / msgpack pack + unpack", "BM_StorageBlock_Parse", "BM_Msgpack_PackUnpack",
                           0},
                          {"the tree alone, built by its setters / msgpack", "BM_StorageTree_Build",
                           "BM_Msgpack_PackUnpack", 0},
                      });
}
