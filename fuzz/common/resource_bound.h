// The resource bound every fuzz target asserts per input: the heap the code under test holds at
// its peak, measured through the sanitizer allocator's hooks, and the bytes it decodes, each at
// most a fixed multiple of the input plus a constant. An input that needs more is a finding
// (memory that grows faster than the input is how a hostile input exhausts the host), so the
// target aborts with the figures.
#pragma once

#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace fuzzbound {

struct heap_state_t {
  bool armed = false;
  long long current = 0;
  long long peak = 0;
};

inline heap_state_t& heap_state() {
  static heap_state_t s;
  return s;
}

inline void on_malloc(const volatile void*, std::size_t size) {
  heap_state_t& s = heap_state();
  if (!s.armed) return;
  s.current += static_cast<long long>(size);
  if (s.current > s.peak) s.peak = s.current;
}

inline void on_free(const volatile void* p) {
  heap_state_t& s = heap_state();
  if (!s.armed || !p) return;
  s.current -= static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(p)));
}

[[noreturn]] inline void exceeded(const char* what, long long used, std::size_t input, long long limit) {
  std::fprintf(stderr, "resource bound exceeded: %s %lld bytes for %zu input bytes (limit %lld)\n", what, used,
               input, limit);
  std::abort();
}

// Measures the peak heap of one input from construction to check(). The fuzzing loop is single
// threaded, so whatever is allocated in between belongs to the code under test.
class heap_meter_t {
 public:
  heap_meter_t() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&on_malloc, &on_free) != 0;
    (void)installed;
    heap_state() = {true, 0, 0};
  }
  ~heap_meter_t() { heap_state().armed = false; }
  heap_meter_t(const heap_meter_t&) = delete;
  heap_meter_t& operator=(const heap_meter_t&) = delete;

  long long peak() const noexcept { return heap_state().peak; }
  // Aborts when the peak exceeded factor * input + slack.
  void check(std::size_t input, long long factor, long long slack) const {
    long long limit = factor * static_cast<long long>(input) + slack;
    if (peak() > limit) exceeded("peak heap", peak(), input, limit);
  }
};

// Aborts when `decoded` bytes exceed factor * input + slack.
inline void check_decoded(std::size_t decoded, std::size_t input, long long factor, long long slack) {
  long long limit = factor * static_cast<long long>(input) + slack;
  if (static_cast<long long>(decoded) > limit) exceeded("decoded", static_cast<long long>(decoded), input, limit);
}

}  // namespace fuzzbound
