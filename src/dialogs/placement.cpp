#include "dialogs/placement.h"

#include <algorithm>

namespace dialogs {
namespace {

[[maybe_unused]] constexpr char kTraceSource[] = "dialogs/Placement";

// Midpoints and sums in 64 bits: rectangles at the ends of the 32-bit range do not overflow.
std::int32_t place(std::int64_t low, std::int64_t high, std::int64_t size, std::int64_t work_low,
                   std::int64_t work_high) {
  std::int64_t start = low + (high - low - size) / 2;
  start = std::min(start, work_high - size);
  start = std::max(start, work_low);
  return static_cast<std::int32_t>(start);
}

}  // namespace

point_t centred(std::int32_t width, std::int32_t height, const rect_t& over, const rect_t& work) noexcept {
  return {place(over.left, over.right, width, work.left, work.right),
          place(over.top, over.bottom, height, work.top, work.bottom)};
}

}  // namespace dialogs
