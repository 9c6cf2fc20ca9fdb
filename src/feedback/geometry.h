// Rectangles and points of the screen as plain data, so that the icon's placement, its drag
// and its command area are computed and tested without a window system.
#pragma once

namespace feedback {

struct point_t {
  int x = 0;
  int y = 0;
  friend bool operator==(const point_t&, const point_t&) = default;
};

// Right and bottom are exclusive, as in the window system.
struct rect_t {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const noexcept { return right - left; }
  int height() const noexcept { return bottom - top; }
  bool empty() const noexcept { return right <= left || bottom <= top; }
  bool contains(point_t p) const noexcept { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  point_t centre() const noexcept { return {left + width() / 2, top + height() / 2}; }
  friend bool operator==(const rect_t&, const rect_t&) = default;
};

}  // namespace feedback
