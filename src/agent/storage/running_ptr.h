// The cursor used while a storage block is written or read, and the compact length encoding
// that every count and byte length of the block uses.
//
// A cursor covers `available` bytes after its base. Every advance happens only when the cursor
// then still lies within them; otherwise it stays where it is. A reading cursor also carries a
// sticky failure: the first malformation it meets (bytes missing, a bad type byte, a count
// larger than the bytes left, nesting too deep) is recorded, every later read fails at once,
// and the readers above stop and keep what they had read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/bytes.h"

namespace serialization::StorageNamed::InMemStorageSpace {

class block_arena_t;

// Why reading a block stopped early.
enum class read_error : std::uint8_t {
  none = 0,
  truncated,     // a length, count, name or value runs past the end of the block
  bad_type,      // an entry does not start with the type byte its container expects
  unknown_type,  // an entry of a type code other than 1 to 4
  too_deep,      // sections and section arrays nested deeper than max_nesting
  bad_count,     // a count larger than the bytes left could ever hold
  bad_header,    // shorter than 10 bytes, a wrong magic or a version above 1
  no_memory,     // a value could not be allocated
  too_many_entries,  // more entries than the block's length allows (entry_budget)
};
const char* read_error_text(read_error e) noexcept;

// How many containers (sections and arrays of sections, the root section included) may be
// nested in a block. The messages use four levels; the limit keeps the recursive reader's stack
// small whatever a block claims.
inline constexpr int max_nesting = 32;

// Every entry a reader keeps costs heap memory of its own (its object, its handle, its map node
// or array slot: up to about 200 bytes) however few bytes of the block it takes; an empty
// element takes a single byte. So a block may hold at most one entry per entry_block_bytes of
// its length, plus entry_allowance for small blocks, and never more than max_entries: the
// heap a parse holds stays a small multiple of the block (see README.md). The messages use a
// few dozen entries of 10 bytes and more.
inline constexpr std::size_t entry_block_bytes = 8;
inline constexpr std::size_t entry_allowance = 64;
inline constexpr std::size_t max_entries = 65536;
// How many entries a block of that many bytes may hold.
std::size_t entry_budget(std::size_t block_bytes) noexcept;

// The number of bytes the compact encoding of `value` takes: 1, 2, 4 or 8.
inline std::size_t compact_width(std::uint64_t value) noexcept {
  if (value <= 63) return 1;
  if (value <= 0x3FFF) return 2;
  if (value <= 0x3FFFFFFF) return 4;
  return 8;
}

class running_ptr {
 public:
  // A writing cursor over `available` bytes at `base`.
  running_ptr(std::uint8_t* base, std::size_t available) noexcept;
  // A reading cursor over `available` bytes at `base`.
  running_ptr(const std::uint8_t* base, std::size_t available) noexcept;

  const std::uint8_t* base() const noexcept { return base_; }
  const std::uint8_t* current() const noexcept { return base_ + pos_; }
  std::size_t available() const noexcept { return available_; }
  std::size_t offset() const noexcept { return pos_; }
  std::size_t remaining() const noexcept { return available_ - pos_; }

  // Moves on by n bytes when they lie within the available bytes; false (and no move) otherwise.
  bool advance(std::size_t n) noexcept;

  // Writing. Each returns false, writes nothing and records `truncated` when the bytes do not
  // fit (which only a wrong size computation can cause).
  bool put_u8(std::uint8_t v) noexcept;
  bool put_bytes(const void* bytes, std::size_t n) noexcept;
  bool put_compact(std::uint64_t value) noexcept;  // the narrowest width that holds the value

  // Reading. Each fails (nothing, nullptr) without moving when the bytes are not there, and
  // then records `truncated`; once the cursor has failed every read fails.
  std::optional<std::uint8_t> peek_u8() const noexcept;
  std::optional<std::uint8_t> get_u8() noexcept;
  // A compact number; of an 8-byte encoding the low 32 bits are kept.
  std::optional<std::uint32_t> get_compact() noexcept;
  // A count of items of which each takes at least one byte: fails with `bad_count` when more
  // are claimed than bytes remain, so that no reader loops or reserves on a forged count.
  std::optional<std::uint32_t> get_count() noexcept;
  // Steps over n bytes and returns where they start.
  const std::uint8_t* get_bytes(std::size_t n) noexcept;
  // A NUL-terminated name: the bytes before the NUL; the cursor steps over both.
  std::optional<std::string_view> get_name() noexcept;

  // Failure state.
  void fail(read_error e) noexcept {
    if (error_ == read_error::none) error_ = e;
  }
  bool failed() const noexcept { return error_ != read_error::none; }
  read_error error() const noexcept { return error_; }

  // Counts one more entry read: false (and `too_many_entries` recorded) when the cursor's
  // budget, entry_budget() of the bytes it covers, is spent.
  bool take_entry() noexcept;

  // Entering a container: false (and `too_deep` recorded) when that passes max_nesting.
  bool enter() noexcept;
  void leave() noexcept { --depth_; }

  // The arena the entries read through this cursor are carved from, with a copy of the bytes
  // the cursor covers; none: each entry is allocated on its own.
  void use_arena(block_arena_t* arena) noexcept { arena_ = arena; }
  block_arena_t* arena() const noexcept { return arena_; }

 private:
  std::uint8_t* write_base_ = nullptr;  // null for a reading cursor
  const std::uint8_t* base_ = nullptr;
  std::size_t available_ = 0;
  std::size_t pos_ = 0;
  read_error error_ = read_error::none;
  int depth_ = 0;
  std::size_t entries_left_ = 0;
  block_arena_t* arena_ = nullptr;
};

// Leaves the container on every path once entered.
class nesting_guard {
 public:
  explicit nesting_guard(running_ptr& cur) noexcept : cur_(cur), entered_(cur.enter()) {}
  ~nesting_guard() {
    if (entered_) cur_.leave();
  }
  nesting_guard(const nesting_guard&) = delete;
  nesting_guard& operator=(const nesting_guard&) = delete;
  explicit operator bool() const noexcept { return entered_; }

 private:
  running_ptr& cur_;
  bool entered_;
};

// The cursor's reads and writes are inline: a block of a few dozen entries makes several
// calls per entry, and a call apiece cost a third of writing a block.

inline bool running_ptr::take_entry() noexcept {
  if (failed()) return false;
  if (entries_left_ == 0) {
    fail(read_error::too_many_entries);
    return false;
  }
  --entries_left_;
  return true;
}

inline bool running_ptr::advance(std::size_t n) noexcept {
  if (n > remaining()) return false;
  pos_ += n;
  return true;
}

inline bool running_ptr::put_u8(std::uint8_t v) noexcept { return put_bytes(&v, 1); }

inline bool running_ptr::put_bytes(const void* bytes, std::size_t n) noexcept {
  if (!write_base_ || n > remaining()) {
    fail(read_error::truncated);
    return false;
  }
  if (n) std::memcpy(write_base_ + pos_, bytes, n);
  pos_ += n;
  return true;
}

inline bool running_ptr::put_compact(std::uint64_t value) noexcept {
  // The width goes in the two low bits of the first byte: 0, 1, 2, 3 for 1, 2, 4, 8 bytes.
  const std::size_t width = compact_width(value);
  if (!write_base_ || width > remaining()) {
    fail(read_error::truncated);
    return false;
  }
  const std::uint64_t raw = (value << 2) | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3);
  std::uint8_t* p = write_base_ + pos_;
  for (std::size_t i = 0; i < width; ++i) p[i] = static_cast<std::uint8_t>(raw >> (8 * i));
  pos_ += width;
  return true;
}

inline std::optional<std::uint8_t> running_ptr::peek_u8() const noexcept {
  if (failed() || remaining() < 1) return std::nullopt;
  return base_[pos_];
}

inline std::optional<std::uint8_t> running_ptr::get_u8() noexcept {
  auto v = peek_u8();
  if (!v) {
    fail(read_error::truncated);
    return std::nullopt;
  }
  ++pos_;
  return v;
}

inline std::optional<std::uint32_t> running_ptr::get_compact() noexcept {
  if (failed()) return std::nullopt;
  // The width is in the first byte's two low bits; the number must lie whole in the block.
  const std::size_t left = remaining();
  const std::uint8_t* p = current();
  const std::size_t width = left == 0 ? 1 : std::size_t(1) << (p[0] & 3);
  if (width > left) {
    fail(read_error::truncated);
    return std::nullopt;
  }
  std::uint64_t raw = 0;
  switch (width) {
    case 1: raw = p[0]; break;
    case 2: raw = platform::load_le16(p); break;
    case 4: raw = platform::load_le32(p); break;
    default: raw = platform::load_le64(p); break;
  }
  pos_ += width;
  return static_cast<std::uint32_t>(raw >> 2);
}

inline std::optional<std::uint32_t> running_ptr::get_count() noexcept {
  auto n = get_compact();
  if (n && *n > remaining()) {
    fail(read_error::bad_count);
    return std::nullopt;
  }
  return n;
}

inline const std::uint8_t* running_ptr::get_bytes(std::size_t n) noexcept {
  if (failed()) return nullptr;
  if (n > remaining()) {
    fail(read_error::truncated);
    return nullptr;
  }
  const std::uint8_t* p = current();
  pos_ += n;
  return p;
}

inline std::optional<std::string_view> running_ptr::get_name() noexcept {
  if (failed()) return std::nullopt;
  const void* nul = remaining() ? std::memchr(current(), 0, remaining()) : nullptr;
  if (!nul) {
    fail(read_error::truncated);
    return std::nullopt;
  }
  const auto* start = reinterpret_cast<const char*>(current());
  std::size_t n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - current());
  pos_ += n + 1;
  return std::string_view(start, n);
}

inline bool running_ptr::enter() noexcept {
  if (depth_ >= max_nesting) {
    fail(read_error::too_deep);
    return false;
  }
  ++depth_;
  return true;
}

}  // namespace serialization::StorageNamed::InMemStorageSpace
