// Fuzz target for control keys and key tables as manifests carry them: the input is a key
// table's names (a manifest form's detection names), a newline, and a key (a field's key
// attribute). The key is decoded with the table and as text. A table read back from the names
// it writes is the same table, decoding never yields more than a small multiple of what it was
// given, and the heap the table and the decode hold stays in proportion to the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../common/resource_bound.h"
#include "include_extension/controls/ControlKey.h"

namespace {

std::size_t decoded_bytes(const qvext::controls::key_record_t& r) {
  std::size_t n = r.c1.size() + r.c2.size() + r.c3.size() + r.c4.size();
  for (const auto& d : r.did2) n += d.size() * sizeof(char16_t);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qvext::controls;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t newline = input.find('\n');
  std::string_view names = newline == std::string_view::npos ? std::string_view() : input.substr(0, newline);
  std::string_view key = newline == std::string_view::npos ? input : input.substr(newline + 1);

  fuzzbound::heap_meter_t heap;
  key_table_t table = key_table_t::from_names(names);
  // A caret that begins no escape reads as itself and is written escaped, so names written by
  // hand ("^") and by the component ("^up;") read alike: what was written must read as the
  // input read, and only names without a caret come back byte for byte.
  const std::string written = table.to_names();
  if (names.find('^') == std::string_view::npos && written != names) std::abort();
  key_table_t again = key_table_t::from_names(written);
  const std::vector<std::string> texts = table.texts();  // a copy: taken once
  if (again.texts() != texts || texts.size() != table.size() || again.to_names() != written) std::abort();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto found = table.find(texts[i]);
    // The first position of a text wins.
    if (!found || *found > i || texts[*found] != texts[i] || table.at(i) != std::string_view(texts[i])) std::abort();
  }

  key_record_t with_table = decode_key(key, &table);
  key_record_t as_text = decode_key(key, nullptr);
  // Thirteen components, each at most one table entry (UTF-16 for the nine wide ones) or a part
  // of the key.
  fuzzbound::check_decoded(decoded_bytes(with_table), size, 32, 256);
  fuzzbound::check_decoded(decoded_bytes(as_text), size, 2, 256);
  // A key written from a decoded record decodes to the same record through the table.
  if (with_table.version != 0) {
    key_table_t fresh;
    std::string written = encode_key(with_table, &fresh);
    key_record_t back = decode_key(written, &fresh);
    if (!written.empty() && (back.c1 != with_table.c1 || back.c2 != with_table.c2 ||
                             back.c3 != with_table.c3 || back.c4 != with_table.c4 ||
                             back.version != with_table.version))
      std::abort();
  }
  (void)c1_matches(with_table.c1, as_text.c1);
  (void)keys_match(key, &table, key, nullptr);
  // An entry costs its place in the table (its start and up to two slots, some 40 bytes even
  // when empty) in each of the two tables, and a string in each copy of the texts, so a table
  // of empty entries (":::") holds over a hundred times its names: the heap is bounded per
  // entry on top of the multiple of the input.
  heap.check(size, 48, 16384 + 192 * static_cast<long long>(table.size()));
  return 0;
}
