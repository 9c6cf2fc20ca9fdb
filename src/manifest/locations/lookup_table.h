// The lookup table that lists, by domain, the manifest files that may apply to a page. The
// Agent publishes it as named shared memory; its layout (all offsets are 32-bit little-endian
// byte offsets from the start of the table, 0 meaning none):
//
//   0     552 bytes    header (see lookup_table_builder.h; the walk does not read it)
//   552   128 x 4      bucket table: the first entry of each hash chain
//   1064  300 bytes    not read
//   1364  4 per dir    directory table: offset of each directory string, by directory number
//   anywhere, 17 bytes per entry, packed:
//         0  key offset (the domain, NUL-terminated UTF-8)
//         4  directory number
//         8  file name offset (NUL-terminated)
//         12 alien flag (one byte, non-zero: a manifest from a foreign source)
//         13 next entry of the chain (unaligned)
//
// The table comes from another process, so the walk trusts none of it: every offset, directory
// number and string is checked against the table's size before it is read, and nothing
// outside the given bytes is ever touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace manifests::locations {

inline constexpr std::size_t kLookupHeaderSize = 552;
inline constexpr std::size_t kLookupBucketsOffset = 552;
inline constexpr std::size_t kLookupBucketCount = 128;
inline constexpr std::size_t kLookupDirectoriesOffset = 1364;
inline constexpr std::size_t kLookupEntrySize = 17;
inline constexpr std::string_view kAlienPrefix = "alien|";

// 16, exclusive-or every byte of the key, low 7 bits.
std::uint8_t lookup_hash(std::string_view key) noexcept;

// One entry of the chain whose key equals the domain.
struct lookup_entry_t {
  bool alien = false;
  std::string directory;
  std::string file;
};

// Why a walk ended before the end of its chain.
enum class walk_end_t {
  complete,         // the chain ended with a next offset of 0
  no_buckets,       // the table is too small to hold the bucket table
  bad_entry,        // an entry offset (or the entry's 17 bytes) lies outside the table
  bad_string,       // a string offset lies outside the table, or its NUL does not
  bad_directory,    // a directory number beyond the table
  loop,             // the chain came back to an entry it had visited
  too_many,         // more matching entries than a table can sensibly list for one domain
};

// "complete", "no bucket table", "entry outside the table", ... for trace lines and the lab.
const char* walk_end_text(walk_end_t e) noexcept;

struct walk_result_t {
  std::vector<lookup_entry_t> entries;  // in chain order, up to where the walk ended
  walk_end_t end = walk_end_t::complete;
};

// Walks the chain of `domain` (UTF-8) in `table`. A walk that cannot go on keeps what it found
// so far and says why it stopped (also traced).
walk_result_t walk_lookup_table(std::span<const std::uint8_t> table, std::string_view domain);

// The names of the entries found, one per line: "alien|" for a foreign manifest, then the
// directory and the file name. A name that is empty, or that the text built so far already
// contains anywhere, is left out.
std::string manifest_names(const std::vector<lookup_entry_t>& entries);

// Longest name (directory and file) taken from a table, and most entries one domain may list:
// beyond these a table is not one the Agent wrote, and the walk refuses to let it cost more.
inline constexpr std::size_t kMaxLookupName = 4096;
inline constexpr std::size_t kMaxLookupEntries = 1024;

}  // namespace manifests::locations
