// Where the icon goes on the screen: at its saved place relative to the content area, kept
// inside the work area with a one-pixel margin, and moved onto the monitor nearest to the
// browser when a corner of it would lie on no monitor (a place saved on a since-removed second
// monitor must not leave the icon off screen). The monitor layout is plain data.
#pragma once

#include <vector>

#include "feedback/avatar_position.h"
#include "feedback/geometry.h"

namespace feedback {

struct screen_layout_t {
  std::vector<rect_t> monitors;  // the monitors' full rectangles
  rect_t virtual_screen;         // the bounding rectangle of all monitors
};

struct placement_input_t {
  rect_t client;              // the align window's client area on the screen (empty: gone)
  avatar_position_t position;
  int width = 0;
  int height = 0;
  rect_t frame;               // the frame window's rectangle on the screen
  bool frame_maximized = false;
};

// The monitor that shares the largest area with `r`, else the one nearest to it; an empty
// rectangle when there are no monitors.
rect_t nearest_monitor(const screen_layout_t& screen, const rect_t& r) noexcept;

// Whether the point lies on some monitor.
bool on_a_monitor(const screen_layout_t& screen, point_t p) noexcept;

// Moves `icon` inside `area` leaving one pixel free on every side; the left and top edges win
// when the icon is larger than the area.
rect_t clamp_into(const rect_t& icon, const rect_t& area) noexcept;

// The icon's rectangle on the screen.
rect_t place_icon(const placement_input_t& input, const screen_layout_t& screen) noexcept;

}  // namespace feedback
