/*
 * Maps each read_error to a short text, bounds how many entries a block may yield, and builds the
 * two cursors: a writing one keeps a mutable base, a reading one gets its entry budget from its
 * length.
 */
#include "agent/storage/running_ptr.h"

namespace serialization::StorageNamed::InMemStorageSpace {

const char* read_error_text(read_error e) noexcept {
  switch (e) {
    case read_error::none: return "complete";
    case read_error::truncated: return "runs past the end of the block";
    case read_error::bad_type: return "entry of an unexpected type";
    case read_error::unknown_type: return "unknown type code";
    case read_error::too_deep: return "sections nested too deep";
    case read_error::bad_count: return "count larger than the block";
    case read_error::bad_header: return "not a storage block";
    case read_error::no_memory: return "out of memory";
    case read_error::too_many_entries: return "more entries than the block's length allows";
  }
  return "unknown";
}

// For example 800 bytes give 800 / 8 + 64 = 164 entries; a million bytes give 125064, which is
// capped at 65536.
std::size_t entry_budget(std::size_t block_bytes) noexcept {
  const std::size_t by_length = block_bytes / entry_block_bytes + entry_allowance;
  return by_length < max_entries ? by_length : max_entries;
}

running_ptr::running_ptr(std::uint8_t* base, std::size_t available) noexcept
    : write_base_(base), base_(base), available_(base ? available : 0) {}

// A null base covers no bytes, so its budget is entry_allowance alone.
running_ptr::running_ptr(const std::uint8_t* base, std::size_t available) noexcept
    : base_(base), available_(base ? available : 0), entries_left_(entry_budget(available_)) {}

}  // namespace serialization::StorageNamed::InMemStorageSpace
