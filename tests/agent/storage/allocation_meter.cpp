/*
 * Replaces every global operator new and delete with functions that put a size header in front of
 * each malloc'd block, so the live-byte total stays right even through the unsized deletes. An
 * allocation_meter records a baseline of live bytes when it is built. While it lives, each
 * allocation bumps a count and may raise a peak measured above that baseline, and a request that
 * would push the held bytes past the ceiling is refused. All figures are file-wide atomics: a
 * second meter resets the first one's figures, and destroying either stops measuring for both.
 */
#include "allocation_meter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Each block carries its size in front, so that the unsized delete can account for it.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// Tracks every block still held, whether or not a meter is active; peak and ceiling work on g_live
// minus g_base.
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_base{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<std::size_t> g_count{0};
std::atomic<std::size_t> g_ceiling{0};
std::atomic<bool> g_active{false};
std::atomic<bool> g_hit{false};

void* take(std::size_t n) noexcept {
  if (g_active.load(std::memory_order_relaxed)) {
    const std::size_t ceiling = g_ceiling.load(std::memory_order_relaxed);
    const std::size_t held = g_live.load(std::memory_order_relaxed) - g_base.load(std::memory_order_relaxed);
    // A zero ceiling turns the check off. With ceiling 100, held 90 and n 16, 106 > 100, so the
    // request fails before malloc and nothing is counted.
    if (ceiling && held + n > ceiling) {
      g_hit = true;
      return nullptr;
    }
  }
  // The header is alignof(max_align_t) bytes wide, so p + kHeader keeps the alignment malloc gave.
  auto* p = static_cast<unsigned char*>(std::malloc(n + kHeader));
  if (!p) return nullptr;
  *reinterpret_cast<std::size_t*>(p) = n;
  // fetch_add returns the old total, so adding n gives the total that includes this block.
  const std::size_t live = g_live.fetch_add(n, std::memory_order_relaxed) + n;
  if (g_active.load(std::memory_order_relaxed)) {
    g_count.fetch_add(1, std::memory_order_relaxed);
    const std::size_t held = live - g_base.load(std::memory_order_relaxed);
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads peak, so the loop ends once the stored peak is at
    // least held.
    while (held > peak && !g_peak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
  }
  return p + kHeader;
}

void give(void* q) noexcept {
  if (!q) return;
  auto* p = static_cast<unsigned char*>(q) - kHeader;
  // The size comes from the header, so sized and unsized deletes subtract the same count that take
  // added.
  g_live.fetch_sub(*reinterpret_cast<std::size_t*>(p), std::memory_order_relaxed);
  std::free(p);
}

void* take_or_throw(std::size_t n) {
  // A zero-byte request becomes one byte so that a non-null distinct block is returned.
  void* p = take(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t n) { return take_or_throw(n); }
void* operator new[](std::size_t n) { return take_or_throw(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return take(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return take(n ? n : 1); }
void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, std::size_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t) noexcept { give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { give(p); }

namespace storage_test {

allocation_meter::allocation_meter(std::size_t ceiling) noexcept {
  // Bytes live before this point are excluded from peak and ceiling.
  g_base = g_live.load();
  g_peak = 0;
  g_count = 0;
  g_hit = false;
  g_ceiling = ceiling;
  g_active = true;
}

allocation_meter::~allocation_meter() { g_active = false; }

std::size_t allocation_meter::peak() const noexcept { return g_peak.load(); }
std::size_t allocation_meter::allocations() const noexcept { return g_count.load(); }
bool allocation_meter::hit_ceiling() const noexcept { return g_hit.load(); }

}  // namespace storage_test
