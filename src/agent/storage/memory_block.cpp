#include "agent/storage/memory_block.h"

namespace serialization {

// Out of line on purpose: the blocks' copy paths stay small where they are inlined.
std::uint8_t* aloocator_cpp::allocate(std::size_t n) noexcept { return new (std::nothrow) std::uint8_t[n]; }

void aloocator_cpp::release(std::uint8_t* p) noexcept { delete[] p; }

}  // namespace serialization
