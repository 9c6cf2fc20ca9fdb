// Counts the heap bytes a piece of code holds, by replacing the global allocation functions of
// the test program that links allocation_meter.cpp. A memory bound is then a figure a test can
// assert on, independent of the machine's speed. A ceiling turns a runaway allocation into
// std::bad_alloc instead of exhausting the machine.
#pragma once

#include <cstddef>

namespace storage_test {

class allocation_meter {
 public:
  // Starts measuring from the bytes live now; allocations that would take the measured bytes
  // above `ceiling` fail with std::bad_alloc (0: no ceiling).
  explicit allocation_meter(std::size_t ceiling = 0) noexcept;
  ~allocation_meter();
  allocation_meter(const allocation_meter&) = delete;
  allocation_meter& operator=(const allocation_meter&) = delete;

  // The most bytes held at once since the meter started, beyond those live at its start.
  std::size_t peak() const noexcept;
  // Allocations made since the meter started.
  std::size_t allocations() const noexcept;
  // Whether an allocation was refused at the ceiling.
  bool hit_ceiling() const noexcept;
};

}  // namespace storage_test
