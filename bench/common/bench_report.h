// What every benchmark program prints after Google Benchmark's own table: each of its ratios
// (our code's CPU time over its reference's, both from this run) against the goal, and the
// peak heap of the runs that measure it.
//
//   int main(int argc, char** argv) {
//     return qvbench::run(argc, argv, {{"collect controls", "BM_Collect/400", "BM_Walk/400", 3.0}});
//   }
//
// With --benchmark_repetitions=N each time is the median of the N repetitions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qvbench {

struct ratio_t {
  std::string what;       // the line's caption
  std::string ours;       // benchmark names as Google Benchmark prints them, arguments included
  std::string reference;
  double goal = 0;        // the ratio to stay at or under; 0: none, the line only informs
};

// Runs the benchmarks the command line selects and prints the ratios whose two sides ran.
// Returns main's status.
int run(int argc, char** argv, const std::vector<ratio_t>& ratios);

// Counts the heap operator new hands out while it lives (one meter at a time; the allocator
// this library puts in place counts nothing otherwise, so timed runs are not slowed).
class heap_meter_t {
 public:
  heap_meter_t() noexcept;
  ~heap_meter_t();
  heap_meter_t(const heap_meter_t&) = delete;
  heap_meter_t& operator=(const heap_meter_t&) = delete;
  std::size_t peak() const noexcept;  // the highest net sum of bytes taken since construction
  std::size_t net() const noexcept;   // bytes taken and not given back since construction
};

// Records a measured peak for the summary: caption, peak bytes, input bytes.
void report_heap(const std::string& what, std::size_t peak, std::size_t input);

}  // namespace qvbench
