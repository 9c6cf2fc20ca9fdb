// The memory one parse of a storage block takes its entries from: a copy of the block's body,
// which the values of the parse point into instead of holding a buffer each, and chunks from
// which each entry's object and its handle's counts are carved (allocate_shared with
// arena_allocator). A parse of a data notice would otherwise make three heap allocations per
// entry, and free and wipe as many again.
//
// Every object carved here counts as a reference to the arena until it is given back, so a
// handle a caller keeps stays valid after the storage and every other entry are gone, as one
// from the heap would; the arena is wiped and freed when the last goes. Only the parse that
// made an arena carves from it (one thread), and it counts what it carves without atomic
// operations: the shared count holds a large bias while the parse runs, so that no entry
// released meanwhile can bring it to zero, and the parse's end trades the bias for what was
// carved. Giving back is counted atomically, since entries may be released on any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace serialization::StorageNamed::InMemStorageSpace {

class block_arena_t {
 public:
  // An arena holding a copy of `n` body bytes, for a parse that ends with finish_parse().
  // Throws std::bad_alloc.
  static block_arena_t* create(const std::uint8_t* body, std::size_t n);

  block_arena_t(const block_arena_t&) = delete;
  block_arena_t& operator=(const block_arena_t&) = delete;

  // Where the byte at `p` of the original body lies in the copy (p must lie within the body).
  std::uint8_t* mirror(const std::uint8_t* p, const std::uint8_t* body) noexcept { return body_ + (p - body); }

  // n bytes aligned to `align` (at most alignof(std::max_align_t)), one more reference until
  // given back with release(). Only the parse that created the arena calls it. Throws
  // std::bad_alloc.
  void* take(std::size_t n, std::size_t align) {
    void* p = carve(n, align);
    ++carved_;
    return p;
  }
  // The same without a reference, for memory that only lives inside an object carved here
  // (a section's map nodes), which is never given back on its own.
  void* carve(std::size_t n, std::size_t align);

  // Whether the parse that created the arena still runs (carving is open to it alone).
  bool parsing() const noexcept { return parsing_; }
  // Whether p lies in memory carved here.
  bool owns(const void* p) const noexcept;

  // Drops one reference; wipes and frees everything with the last.
  void release() noexcept;
  // The parse's end: what it carved becomes counted references, and its own reference goes.
  void finish_parse() noexcept;

 private:
  struct chunk_t {
    chunk_t* next;
    std::size_t size;  // usable bytes after the header
  };
  block_arena_t() = default;
  ~block_arena_t();
  void grow(std::size_t at_least);

  // Far above the entries a block may hold (max_entries) in either width of size_t.
  static constexpr std::size_t kParseBias = std::numeric_limits<std::size_t>::max() / 2;
  std::atomic<std::size_t> refs_{1 + kParseBias};
  std::size_t carved_ = 0;
  bool parsing_ = true;
  std::uint8_t* body_ = nullptr;
  std::size_t body_size_ = 0;
  chunk_t* chunks_ = nullptr;  // the newest first
  std::uint8_t* cursor_ = nullptr;
  std::uint8_t* end_ = nullptr;
};

// The allocator of entries carved from an arena; the copies a handle keeps are plain
// pointers, as the carved memory itself counts as the reference.
template <class T>
class arena_allocator {
 public:
  using value_type = T;
  explicit arena_allocator(block_arena_t* arena) noexcept : arena_(arena) {}
  template <class U>
  arena_allocator(const arena_allocator<U>& other) noexcept : arena_(other.arena()) {}

  T* allocate(std::size_t n) { return static_cast<T*>(arena_->take(n * sizeof(T), alignof(T))); }
  void deallocate(T*, std::size_t) noexcept { arena_->release(); }

  block_arena_t* arena() const noexcept { return arena_; }
  template <class U>
  bool operator==(const arena_allocator<U>& other) const noexcept {
    return arena_ == other.arena();
  }

 private:
  block_arena_t* arena_;
};

// The allocator of a section's map nodes: carved from the arena while the parse that reads
// the section runs, from the heap otherwise (a section built by hand, or one changed after its
// parse: carving stays with the parse's thread, and a changed section gives its heap nodes
// back as it always did).
template <class T>
class entry_node_allocator {
 public:
  using value_type = T;
  entry_node_allocator() noexcept = default;
  explicit entry_node_allocator(block_arena_t* arena) noexcept : arena_(arena) {}
  template <class U>
  entry_node_allocator(const entry_node_allocator<U>& other) noexcept : arena_(other.arena()) {}

  // A node carved from the arena lives inside its section, which holds the arena: it needs
  // no reference of its own, and goes with the arena.
  T* allocate(std::size_t n) {
    if (arena_ && arena_->parsing()) return static_cast<T*>(arena_->carve(n * sizeof(T), alignof(T)));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (!arena_ || !arena_->owns(p)) std::allocator<T>().deallocate(p, n);
  }

  block_arena_t* arena() const noexcept { return arena_; }
  template <class U>
  bool operator==(const entry_node_allocator<U>& other) const noexcept {
    return arena_ == other.arena();
  }

 private:
  block_arena_t* arena_ = nullptr;
};

// The parse's reference to its arena, ended on every path.
class arena_parse_t {
 public:
  explicit arena_parse_t(block_arena_t* arena) noexcept : arena_(arena) {}
  ~arena_parse_t() { arena_->finish_parse(); }
  arena_parse_t(const arena_parse_t&) = delete;
  arena_parse_t& operator=(const arena_parse_t&) = delete;
  block_arena_t* get() const noexcept { return arena_; }

 private:
  block_arena_t* arena_;
};

}  // namespace serialization::StorageNamed::InMemStorageSpace
