/*
 * Walks one hash chain of a lookup table that another process wrote, checking every offset against
 * the table's size before reading it. The walk hashes the domain to a bucket and follows each
 * entry's next offset until it reaches 0. It collects the entries whose key equals the domain.
 * When the walk cannot go on, it keeps what it found and records, through ended(), why it stopped.
 * manifest_names() then turns the collected entries into the line list callers use.
 */
#include "manifest/locations/lookup_table.h"

#include <cstring>
#include <optional>

#include "platform/bytes.h"
#include "tracecore/trace.h"

namespace manifests::locations {

namespace {

// The NUL-terminated string at `offset`, or none when the offset is 0, lies outside the table,
// or no NUL follows it inside the table.
std::optional<std::string_view> string_at(std::span<const std::uint8_t> table, std::uint64_t offset) {
  // Offset 0 means "none" in this layout, so it never names a string.
  if (offset == 0 || offset >= table.size()) return std::nullopt;
  const auto* begin = table.data() + offset;
  std::size_t room = table.size() - static_cast<std::size_t>(offset);
  // The search is bounded by the bytes left in the table, so a string without a NUL yields none
  // instead of a read past the end.
  const void* nul = std::memchr(begin, 0, room);
  if (!nul) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(begin),
                          static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - begin));
}

std::optional<std::uint32_t> u32_at(std::span<const std::uint8_t> table, std::uint64_t offset) {
  // The test is written as size minus offset, after offset is known to fit, so a huge 64-bit
  // offset cannot wrap around as offset + 4 would. An offset of size − 3 leaves 3 bytes and gives
  // none.
  if (offset > table.size() || table.size() - offset < 4) return std::nullopt;
  return platform::load_le32(table.data() + offset);
}

// r is taken and returned by value, so the entries found before the stop are kept.
walk_result_t ended(walk_result_t r, walk_end_t why, std::uint64_t offset) {
  r.end = why;
  QV_TRACE("lookup table: %s at 0x%llX", walk_end_text(why), static_cast<unsigned long long>(offset));
  return r;
}

}  // namespace

// For "ab": 0x10 ^ 0x61 = 0x71, then ^ 0x62 = 0x13, so bucket 19 at byte 552 + 76 = 628. The mask
// keeps every result in 0..127, and an empty key lands in bucket 16.
std::uint8_t lookup_hash(std::string_view key) noexcept {
  std::uint8_t h = 16;
  for (char c : key) h ^= static_cast<std::uint8_t>(c);
  return h & 0x7F;
}

const char* walk_end_text(walk_end_t e) noexcept {
  switch (e) {
    case walk_end_t::complete: return "complete";
    case walk_end_t::no_buckets: return "no bucket table";
    case walk_end_t::bad_entry: return "entry outside the table";
    case walk_end_t::bad_string: return "string outside the table";
    case walk_end_t::bad_directory: return "directory number outside the table";
    case walk_end_t::loop: return "chain loops";
    case walk_end_t::too_many: return "too many entries";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

walk_result_t walk_lookup_table(std::span<const std::uint8_t> table, std::string_view domain) {
  walk_result_t r;
  std::uint64_t bucket = kLookupBucketsOffset + 4u * lookup_hash(domain);
  // The table must reach 552 + 512 = 1064 bytes, so the bucket read below always finds its 4
  // bytes.
  if (table.size() < kLookupBucketsOffset + 4 * kLookupBucketCount) return ended(std::move(r), walk_end_t::no_buckets, table.size());
  std::uint64_t entry = *u32_at(table, bucket);

  // One bit per byte of the table: an entry seen twice means the chain loops.
  std::vector<bool> visited;
  while (entry != 0) {
    // The entry's start and all 17 of its bytes must lie inside the table.
    if (entry >= table.size() || table.size() - entry < kLookupEntrySize)
      return ended(std::move(r), walk_end_t::bad_entry, entry);
    // The bitmap is only allocated once a chain has an entry, and it has one bit per table byte,
    // so no chain can run longer than the table is large.
    if (visited.empty()) visited.resize(table.size());
    if (visited[entry]) return ended(std::move(r), walk_end_t::loop, entry);
    visited[entry] = true;

    const std::uint8_t* e = table.data() + entry;
    std::uint32_t key_offset = platform::load_le32(e);
    std::uint32_t directory_number = platform::load_le32(e + 4);
    std::uint32_t file_offset = platform::load_le32(e + 8);
    // Any non-zero byte counts as alien, not only 1.
    bool alien = e[12] != 0;
    std::uint32_t next = platform::load_le32(e + 13);

    auto key = string_at(table, key_offset);
    if (!key) return ended(std::move(r), walk_end_t::bad_string, key_offset);
    // Other domains that share the bucket are followed but not collected.
    if (*key == domain) {
      // The 64-bit multiply keeps a directory number near 2^32 from wrapping; u32_at then rejects
      // the slot.
      std::uint64_t slot = kLookupDirectoriesOffset + 4ull * directory_number;
      auto directory_offset = u32_at(table, slot);
      if (!directory_offset) return ended(std::move(r), walk_end_t::bad_directory, slot);
      auto directory = string_at(table, *directory_offset);
      if (!directory) return ended(std::move(r), walk_end_t::bad_string, *directory_offset);
      auto file = string_at(table, file_offset);
      if (!file) return ended(std::move(r), walk_end_t::bad_string, file_offset);
      // The check comes before the push, so at most 1024 entries are kept and the 1025th match
      // ends the walk.
      if (r.entries.size() == kMaxLookupEntries) return ended(std::move(r), walk_end_t::too_many, entry);
      // An overlong name is skipped and traced, but the walk goes on along the chain.
      if (directory->size() + file->size() > kMaxLookupName) {
        QV_TRACE("lookup table: name too long at 0x%llX", static_cast<unsigned long long>(entry));
      } else {
        r.entries.push_back({alien, std::string(*directory), std::string(*file)});
      }
    }
    entry = next;
  }
  return r;
}

std::string manifest_names(const std::vector<lookup_entry_t>& entries) {
  std::string out;
  for (const lookup_entry_t& e : entries) {
    std::string name;
    if (e.alien) name = kAlienPrefix;
    name += e.directory;
    name += e.file;
    // The test searches the whole text, so "b.xml" after "C:\a\b.xml" is also left out.
    if (name.empty() || out.find(name) != std::string::npos) continue;
    if (!out.empty()) out.push_back('\n');
    out += name;
  }
  return out;
}

}  // namespace manifests::locations
