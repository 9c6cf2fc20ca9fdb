/*
 * Replaces the global operator new and delete with malloc-backed versions that, while a
 * heap_meter_t lives, add or subtract each block's usable size to a shared net count and keep its
 * highest value. report_heap gathers those peaks by caption. run drives Google Benchmark with a
 * reporter that keeps each repetition's CPU time per benchmark name. Afterwards it prints each
 * ratio whose two sides ran, then the heap lines.
 */
#include "bench_report.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <utility>

namespace {

// While a heap meter lives, the bytes operator new hands out and takes back (as the C library
// counts each block) and their highest net sum since the meter started. The counting costs
// nothing measurable while no meter lives, so the timed runs are not slowed.
std::atomic<bool> g_counting{false};
// Sizes come from malloc_usable_size, so they are the allocator's block sizes and may exceed what
// was asked.
std::atomic<long long> g_net{0};
std::atomic<long long> g_peak{0};

// On failure compare_exchange_weak reloads peak, and the loop ends once peak is at least now,
// whether this thread or another raised it.
void count_in(void* p) noexcept {
  if (!p || !g_counting.load(std::memory_order_relaxed)) return;
  const auto size = static_cast<long long>(malloc_usable_size(p));
  const long long now = g_net.fetch_add(size, std::memory_order_relaxed) + size;
  long long peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

// A block allocated before the meter started but freed while it runs is still subtracted, so g_net
// can go negative; peak() and net() clamp that to zero.
void count_out(void* p) noexcept {
  if (p && g_counting.load(std::memory_order_relaxed))
    g_net.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}

void* allocate(std::size_t size) {
  // malloc(0) may return null, so at least one byte is asked for, and any null then means failure.
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  count_in(p);
  return p;
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
  const auto a = static_cast<std::size_t>(align);
  // The size is rounded up to a multiple of the alignment: 100 bytes at 64 become (100 + 63) / 64
  // * 64 = 128.
  void* p = std::aligned_alloc(a, (std::max<std::size_t>(size, 1) + a - 1) / a * a);
  if (!p) throw std::bad_alloc();
  count_in(p);
  return p;
}

// Both allocation paths are given back through std::free.
void release(void* p) noexcept {
  count_out(p);
  std::free(p);
}

struct heap_line_t {
  std::string what;
  std::size_t peak, input;
};
// A function-local static is constructed on first use, so it exists whenever report_heap is first
// called.
std::vector<heap_line_t>& heap_lines() {
  static std::vector<heap_line_t> lines;
  return lines;
}

// Google Benchmark's console table, and beside it the CPU time per iteration of every run in
// seconds, by benchmark name.
class reporter_t : public benchmark::ConsoleReporter {
 public:
  // The adjusted CPU time is per iteration in the run's time unit. Dividing by the unit's
  // multiplier gives seconds: 2.5 in milliseconds over 1e3 gives 0.0025 s. Iteration runs feed
  // samples_, and the median aggregate feeds medians_. Runs with errors are left out.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const double seconds = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      if (r.run_type == Run::RT_Iteration) samples_[r.run_name.str()].push_back(seconds);
      else if (r.aggregate_name == "median") medians_[r.run_name.str()] = seconds;
    }
  }

  // The median of the repetitions (the aggregate when only aggregates were reported); false
  // when the benchmark did not run.
  bool time_of(const std::string& name, double& seconds, std::size_t& repetitions) const {
    if (auto it = samples_.find(name); it != samples_.end() && !it->second.empty()) {
      std::vector<double> v = it->second;
      std::sort(v.begin(), v.end());
      const std::size_t n = v.size();
      // An even count averages the two middle values: {1, 2, 3, 5} gives 2.5.
      seconds = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
      repetitions = n;
      return true;
    }
    if (auto it = medians_.find(name); it != medians_.end()) {
      seconds = it->second;
      // Zero repetitions marks a time taken from the aggregate; it prints as n=0.
      repetitions = 0;
      return true;
    }
    return false;
  }

 private:
  std::map<std::string, std::vector<double>> samples_;
  std::map<std::string, double> medians_;
};

std::string readable_time(double seconds) {
  char text[32];
  // %.3g keeps three significant digits: 0.00042 s prints as "420 us".
  if (seconds >= 1e-3) std::snprintf(text, sizeof text, "%.3g ms", seconds * 1e3);
  else if (seconds >= 1e-6) std::snprintf(text, sizeof text, "%.3g us", seconds * 1e6);
  else std::snprintf(text, sizeof text, "%.3g ns", seconds * 1e9);
  return text;
}

std::string readable_bytes(std::size_t bytes) {
  char text[32];
  // 3,145,728 bytes print as "3.00 MiB"; 1536 as "1.5 KiB".
  if (bytes >= 1u << 20) std::snprintf(text, sizeof text, "%.2f MiB", double(bytes) / (1u << 20));
  else if (bytes >= 1u << 10) std::snprintf(text, sizeof text, "%.1f KiB", double(bytes) / (1u << 10));
  else std::snprintf(text, sizeof text, "%zu B", bytes);
  return text;
}

}  // namespace

// Every operator new in the program goes through allocate, including Google Benchmark's and the
// standard library's, so a meter counts their allocations too.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms turn allocate's bad_alloc into a null return.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
// Every delete form goes to release and ignores the size and alignment it is given.
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace qvbench {

// The counters are reset before counting is switched on. The sequentially consistent store orders
// the reset before any counting it enables.
heap_meter_t::heap_meter_t() noexcept {
  g_net.store(0, std::memory_order_relaxed);
  g_peak.store(0, std::memory_order_relaxed);
  g_counting.store(true, std::memory_order_seq_cst);
}

// Only stops counting. peak() and net() still read the last totals until the next meter resets
// them.
heap_meter_t::~heap_meter_t() { g_counting.store(false, std::memory_order_seq_cst); }

std::size_t heap_meter_t::peak() const noexcept {
  const long long p = g_peak.load(std::memory_order_relaxed);
  return p > 0 ? std::size_t(p) : 0;
}

std::size_t heap_meter_t::net() const noexcept {
  const long long n = g_net.load(std::memory_order_relaxed);
  return n > 0 ? std::size_t(n) : 0;
}

// A repeated caption keeps the larger peak and the first input size.
void report_heap(const std::string& what, std::size_t peak, std::size_t input) {
  for (auto& line : heap_lines())
    if (line.what == what) {
      line.peak = std::max(line.peak, peak);
      return;
    }
  heap_lines().push_back({what, peak, input});
}

// Initialize takes Google Benchmark's own flags, and any argument left unrecognized makes run
// return 1. A ratio is skipped when either side did not run or the reference time is not positive,
// so the division always has a positive divisor.
int run(int argc, char** argv, const std::vector<ratio_t>& ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  reporter_t reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  bool header = false;
  for (const ratio_t& r : ratios) {
    double ours = 0, reference = 0;
    std::size_t n_ours = 0, n_reference = 0;
    if (!reporter.time_of(r.ours, ours, n_ours) || !reporter.time_of(r.reference, reference, n_reference) ||
        reference <= 0)
      continue;
    // The header is printed once, and only if at least one ratio line follows.
    if (!header) {
      std::printf("\nRatios (CPU time, ours / reference, both from this run; median of the repetitions):\n");
      header = true;
    }
    const double ratio = ours / reference;
    // With a goal, the line shows it and whether the ratio is at or under it: 2.4 against 3.0
    // prints "goal <= 3x met".
    char goal[48] = "no goal";
    if (r.goal > 0) std::snprintf(goal, sizeof goal, "goal <= %.2gx %s", r.goal, ratio <= r.goal ? "met" : "NOT MET");
    std::printf("  %-50s %9s / %9s = %6.2fx  %-20s (n=%zu/%zu)\n", r.what.c_str(), readable_time(ours).c_str(),
                readable_time(reference).c_str(), ratio, goal, n_ours, n_reference);
  }
  // An input size of zero prints a ratio of 0 rather than dividing.
  if (!heap_lines().empty()) {
    std::printf("\nPeak heap (operator new, net of what the run allocated and freed):\n");
    for (const auto& line : heap_lines())
      std::printf("  %-46s %10s for %10s of input (%.2fx)\n", line.what.c_str(), readable_bytes(line.peak).c_str(),
                  readable_bytes(line.input).c_str(), line.input ? double(line.peak) / double(line.input) : 0.0);
  }
  // stdout is flushed before Shutdown so the summary follows the table.
  std::fflush(stdout);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qvbench
