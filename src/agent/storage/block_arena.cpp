#include "agent/storage/block_arena.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/secret.h"

namespace serialization::StorageNamed::InMemStorageSpace {

namespace {

// A parse carves about 80 bytes per entry and a block holds an entry per 20 bytes or more, so
// four times the body is room for all of a message's entries in the first chunk; beyond that
// the chunks double up to a bound, so that the part of the last one left unused stays small
// beside the block.
constexpr std::size_t kFirstChunkMin = 1024;
constexpr std::size_t kFirstChunkMax = 64 * 1024;
constexpr std::size_t kChunkMax = 256 * 1024;
constexpr std::size_t kAlign = alignof(std::max_align_t);
constexpr std::size_t kHeader = (sizeof(void*) + sizeof(std::size_t) + kAlign - 1) / kAlign * kAlign;

}  // namespace

block_arena_t* block_arena_t::create(const std::uint8_t* body, std::size_t n) {
  std::unique_ptr<block_arena_t, void (*)(block_arena_t*)> arena(new block_arena_t,
                                                               [](block_arena_t* a) { delete a; });
  if (n > 0) {
    arena->body_ = static_cast<std::uint8_t*>(::operator new(n));
    arena->body_size_ = n;
    std::memcpy(arena->body_, body, n);
  }
  arena->grow(std::clamp(4 * n, kFirstChunkMin, kFirstChunkMax));
  return arena.release();
}

block_arena_t::~block_arena_t() {
  if (body_) {
    platform::secure_wipe(body_, body_size_);
    ::operator delete(body_);
  }
  for (chunk_t* c = chunks_; c;) {
    chunk_t* next = c->next;
    // The chunks hold the entries' objects, whose own buffers were wiped as they went.
    ::operator delete(c);
    c = next;
  }
}

void block_arena_t::grow(std::size_t at_least) {
  const std::size_t last = chunks_ ? chunks_->size : 0;
  const std::size_t size = std::max(at_least, std::min(2 * last, kChunkMax));
  auto* c = static_cast<chunk_t*>(::operator new(kHeader + size));
  c->next = chunks_;
  c->size = size;
  chunks_ = c;
  cursor_ = reinterpret_cast<std::uint8_t*>(c) + kHeader;
  end_ = cursor_ + size;
}

void* block_arena_t::carve(std::size_t n, std::size_t align) {
  // The heap's own alignment may be weaker than the strictest type's (32-bit Windows), so the
  // start of a fresh chunk is aligned like any other place.
  auto padding = [&] {
    const auto misfit = reinterpret_cast<std::uintptr_t>(cursor_) & (align - 1);
    return misfit ? align - misfit : 0;
  };
  std::size_t pad = padding();
  if (n + pad > static_cast<std::size_t>(end_ - cursor_)) {
    grow(n + align);
    pad = padding();
  }
  void* p = cursor_ + pad;
  cursor_ += pad + n;
  return p;
}

void block_arena_t::release() noexcept {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool block_arena_t::owns(const void* p) const noexcept {
  const auto* b = static_cast<const std::uint8_t*>(p);
  for (const chunk_t* c = chunks_; c; c = c->next) {
    const auto* start = reinterpret_cast<const std::uint8_t*>(c) + kHeader;
    if (b >= start && b < start + c->size) return true;
  }
  return false;
}

void block_arena_t::finish_parse() noexcept {
  parsing_ = false;
  // The bias less what was carved, and the parse's own reference with it.
  if (refs_.fetch_sub(kParseBias - carved_ + 1, std::memory_order_acq_rel) == kParseBias - carved_ + 1) delete this;
}

}  // namespace serialization::StorageNamed::InMemStorageSpace
