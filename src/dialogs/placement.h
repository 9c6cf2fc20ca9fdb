// Where a dialog goes: centred over its owner, or over the work area when there is no owner to
// centre on, and kept inside the work area so that no part of it is off the screen.
#pragma once

#include <cstdint>

namespace dialogs {

struct rect_t {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::int32_t width() const noexcept { return right - left; }
  std::int32_t height() const noexcept { return bottom - top; }
};

struct point_t {
  std::int32_t x = 0, y = 0;
  bool operator==(const point_t&) const = default;
};

// The top-left corner for a dialog of the given size centred over `over`, moved inside `work`
// (its left and top edges win when the dialog is larger than the work area).
point_t centred(std::int32_t width, std::int32_t height, const rect_t& over, const rect_t& work) noexcept;

}  // namespace dialogs
