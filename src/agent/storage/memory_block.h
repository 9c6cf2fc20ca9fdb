// Byte blocks: the payload of storage values and the buffer a whole storage block is written
// into. `memoryblock_T` owns a heap buffer and its length; `CMemoryObjectEx` is the block
// that values hold; `fake_memblock_t` is a non-owning view over caller memory, used so that a
// setter copies the caller's bytes exactly once, into the entry. An owned buffer is wiped before
// it is freed: the blocks carry credentials (the values of a fill-in notice, and the whole
// message a storage is written into).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>

#include "platform/secret.h"

namespace serialization {

// The allocator of owned blocks. Allocation failure yields nullptr, never an exception, so a
// failed serialize can answer 0 as its callers expect.
struct aloocator_cpp {
  static std::uint8_t* allocate(std::size_t n) noexcept;
  static void release(std::uint8_t* p) noexcept;
};

template <class Allocator>
class memoryblock_T {
 public:
  memoryblock_T() noexcept = default;
  // A copy that cannot be allocated is empty, as a failed assign leaves it.
  memoryblock_T(const memoryblock_T& other) { (void)assign(other); }
  // Bytes a block only borrows stay where they are: the move takes a copy of them (empty when it
  // cannot be allocated) and the source lets them go.
  memoryblock_T(memoryblock_T&& other) noexcept { take_from(other); }
  memoryblock_T& operator=(const memoryblock_T& other) {
    if (this != &other) assign(other);
    return *this;
  }
  memoryblock_T& operator=(memoryblock_T&& other) noexcept {
    if (this != &other) {
      memoryblock_T::clear();
      take_from(other);
    }
    return *this;
  }
  // The base releases its own buffer directly: a view (derived) forgets its pointer first.
  virtual ~memoryblock_T() { release_owned(); }

  // The bytes and their count; nullptr and 0 when empty.
  virtual std::uint8_t* data(std::size_t* length) noexcept {
    if (length) *length = size_;
    return size_ ? data_ : nullptr;
  }
  virtual const std::uint8_t* data(std::size_t* length) const noexcept {
    if (length) *length = size_;
    return size_ ? data_ : nullptr;
  }

  // Copies the other block's bytes. False when the copy could not be allocated (then empty).
  [[nodiscard]] virtual bool assign(const memoryblock_T& other) noexcept {
    std::size_t n = 0;
    const std::uint8_t* p = other.data(&n);
    return assign(p, n);
  }

  // Copies n bytes; the buffer is reused when the length does not change. A null pointer or a
  // zero length empties the block. False when the copy could not be allocated (then empty).
  [[nodiscard]] virtual bool assign(const void* bytes, std::size_t n) noexcept {
    if (!bytes || n == 0) {
      clear();
      return true;
    }
    if (n == size_ && data_) {
      std::memmove(data_, bytes, n);
      return true;
    }
    // A fresh buffer is filled before the old one goes: the source may lie inside it.
    std::uint8_t* fresh = Allocator::allocate(n);
    if (!fresh) {
      clear();
      return false;
    }
    std::memcpy(fresh, bytes, n);
    release_owned();
    data_ = fresh;
    size_ = n;
    return true;
  }

  // Discards the old contents and returns a writable buffer of n bytes (nullptr on failure or
  // when n is 0; the block is then empty).
  virtual std::uint8_t* allocate(std::size_t n) noexcept {
    clear();
    if (n == 0) return nullptr;
    data_ = Allocator::allocate(n);
    if (!data_) return nullptr;
    size_ = n;
    return data_;
  }

  // Frees the buffer; the length becomes 0.
  virtual void clear() noexcept {
    release_owned();
    data_ = nullptr;
    size_ = 0;
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::span<const std::uint8_t> bytes() const noexcept {
    std::size_t n = 0;
    const std::uint8_t* p = data(&n);
    return {p, n};
  }

 protected:
  // Wipes the buffer and frees it unless it is borrowed; the members are left for the caller
  // to reset.
  void release_owned() noexcept {
    platform::secure_wipe(data_, size_);
    if (!borrowed_) Allocator::release(data_);
    borrowed_ = false;
  }

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool borrowed_ = false;  // data_ lies in memory that something else keeps and frees

 private:
  void take_from(memoryblock_T& other) noexcept {
    if (other.borrowed_) {
      std::size_t n = 0;
      const std::uint8_t* p = other.data(&n);
      (void)memoryblock_T::assign(p, n);
      other.memoryblock_T::clear();
      return;
    }
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
};

// The payload of values and of value-array elements.
class CMemoryObjectEx : public memoryblock_T<aloocator_cpp> {
 public:
  using memoryblock_T::memoryblock_T;
  CMemoryObjectEx() noexcept = default;
  // Bytes that cannot be allocated leave the object empty, as a failed assign does.
  CMemoryObjectEx(const void* bytes, std::size_t n) { (void)assign(bytes, n); }

  // Points the block at n bytes that the caller keeps alive as long as the block holds them
  // (the values of a parsed storage point into their parse's copy of the block). They are
  // wiped, not freed, when the block lets them go; writing in place keeps them, any other
  // change (and a move) makes the block hold a buffer of its own again.
  void borrow(std::uint8_t* bytes, std::size_t n) noexcept {
    clear();
    if (!bytes || n == 0) return;
    data_ = bytes;
    size_ = n;
    borrowed_ = true;
  }
  bool borrowed() const noexcept { return borrowed_; }
};

// A non-owning view over caller memory. It never frees. Assigning re-points the view (a view
// copies nothing); it cannot allocate. A view made over constant bytes gives no writable
// pointer.
class fake_memblock_t final : public memoryblock_T<aloocator_cpp> {
 public:
  fake_memblock_t() noexcept = default;
  fake_memblock_t(void* bytes, std::size_t n) noexcept { point(bytes, n, false); }
  fake_memblock_t(const void* bytes, std::size_t n) noexcept { point(bytes, n, true); }
  explicit fake_memblock_t(std::span<const std::uint8_t> s) noexcept { point(s.data(), s.size(), true); }
  fake_memblock_t(const fake_memblock_t&) = delete;
  fake_memblock_t& operator=(const fake_memblock_t&) = delete;
  ~fake_memblock_t() override { forget(); }

  using memoryblock_T::data;
  std::uint8_t* data(std::size_t* length) noexcept override {
    if (read_only_) {
      if (length) *length = 0;
      return nullptr;
    }
    return memoryblock_T::data(length);
  }
  [[nodiscard]] bool assign(const memoryblock_T& other) noexcept override {
    std::size_t n = 0;
    const std::uint8_t* p = other.data(&n);
    point(p, n, true);
    return true;
  }
  [[nodiscard]] bool assign(const void* bytes, std::size_t n) noexcept override {
    point(bytes, n, true);
    return true;
  }
  std::uint8_t* allocate(std::size_t) noexcept override {
    forget();
    return nullptr;
  }
  void clear() noexcept override { forget(); }

 private:
  void point(const void* bytes, std::size_t n, bool read_only) noexcept {
    // The view only ever reads through this pointer unless it was made over writable memory.
    data_ = static_cast<std::uint8_t*>(const_cast<void*>(bytes));
    size_ = bytes ? n : 0;
    read_only_ = read_only;
  }
  void forget() noexcept {
    data_ = nullptr;
    size_ = 0;
  }
  bool read_only_ = true;
};

}  // namespace serialization
