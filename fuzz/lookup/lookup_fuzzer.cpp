// Fuzz target for the lookup-table walk over bytes from another process. The first byte gives
// the length of the domain that follows it (at most 63); the rest is the table, held in a
// buffer of exactly its size so that any read past it is caught. The walk must end, stay
// inside the table, keep within its caps and give the same answer twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/resource_bound.h"
#include "manifest/locations/lookup_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t domain_size = std::min<std::size_t>(data[0] & 0x3F, size - 1);
  std::string domain(reinterpret_cast<const char*>(data + 1), domain_size);
  std::vector<std::uint8_t> table(data + 1 + domain_size, data + size);

  manifests::locations::walk_result_t walk;
  std::string names;
  {
    fuzzbound::heap_meter_t heap;
    walk = manifests::locations::walk_lookup_table(table, domain);
    names = manifests::locations::manifest_names(walk.entries);
    // Bounded by the caps whatever the table: the visited bits, the entries and their names.
    constexpr long long kNames = 2LL * manifests::locations::kMaxLookupEntries * (manifests::locations::kMaxLookupName + 128);
    heap.check(size, 1, 2 * kNames + 256 * 1024);
  }
  if (walk.entries.size() > manifests::locations::kMaxLookupEntries) std::abort();
  std::size_t total = 0;
  for (const auto& e : walk.entries) {
    if (e.directory.size() + e.file.size() > manifests::locations::kMaxLookupName) std::abort();
    if (e.directory.find('\0') != std::string::npos || e.file.find('\0') != std::string::npos) std::abort();
    total += e.directory.size() + e.file.size() + 7;
  }
  if (names.size() > total) std::abort();
  if (walk.end == manifests::locations::walk_end_t::complete && table.size() < 1064) std::abort();

  auto again = manifests::locations::walk_lookup_table(table, domain);
  if (again.end != walk.end || manifests::locations::manifest_names(again.entries) != names) std::abort();
  return 0;
}
