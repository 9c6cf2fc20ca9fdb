/*
 * Computes where the feedback icon goes. The icon is first clamped into a work area: the monitor
 * nearest the browser frame when the frame is maximized, else the virtual screen. Its four corners
 * are then tested against the monitors, and while one falls off every monitor the area becomes the
 * monitor nearest the frame and the clamp is repeated. The helpers measure the overlap and the gap
 * between rectangles, with right and bottom exclusive.
 */
#include "feedback/placement.h"

#include <algorithm>
#include <climits>

namespace feedback {
namespace {

// Area shared by two rectangles, 0 when they only touch or are apart; e.g. {0,0,100,100} and
// {90,90,120,120} give 10 × 10 = 100.
long long overlap(const rect_t& a, const rect_t& b) noexcept {
  const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return (w > 0 && h > 0) ? w * h : 0;
}

// Squared gap between the rectangles, 0 on each axis where they overlap; e.g. a monitor ending at
// right 100 and a rectangle starting at left 110 on the same rows give dx 10, so 100.
long long distance_sq(const rect_t& a, const rect_t& b) noexcept {
  const long long dx = std::max({0, b.left - a.right, a.left - b.right});
  const long long dy = std::max({0, b.top - a.bottom, a.top - b.bottom});
  return dx * dx + dy * dy;
}

}  // namespace

rect_t nearest_monitor(const screen_layout_t& screen, const rect_t& r) noexcept {
  rect_t best;
  long long best_overlap = 0;
  for (const rect_t& m : screen.monitors) {
    long long o = overlap(m, r);
    // Strictly greater, so among equal overlaps the first monitor listed is kept.
    if (o > best_overlap) {
      best_overlap = o;
      best = m;
    }
  }
  if (best_overlap > 0) return best;
  long long best_distance = LLONG_MAX;
  for (const rect_t& m : screen.monitors) {
    long long d = distance_sq(m, r);
    if (d < best_distance) {
      best_distance = d;
      best = m;
    }
  }
  return best;
}

bool on_a_monitor(const screen_layout_t& screen, point_t p) noexcept {
  return std::any_of(screen.monitors.begin(), screen.monitors.end(), [&](const rect_t& m) { return m.contains(p); });
}

rect_t clamp_into(const rect_t& icon, const rect_t& area) noexcept {
  const int w = icon.width();
  const int h = icon.height();
  int left = icon.left;
  int top = icon.top;
  // The far edges are fixed first and the near edges last, so an icon wider than the area ends up
  // one pixel in from the left; e.g. area {0,0,100,100}, width 20, left 90: 110 > 99 moves left to
  // 79.
  if (left + w > area.right - 1) left = area.right - 1 - w;
  if (top + h > area.bottom - 1) top = area.bottom - 1 - h;
  if (left < area.left + 1) left = area.left + 1;
  if (top < area.top + 1) top = area.top + 1;
  return {left, top, left + w, top + h};
}

rect_t place_icon(const placement_input_t& in, const screen_layout_t& screen) noexcept {
  rect_t icon = icon_rect_at(in.client, in.position, in.width, in.height);
  rect_t area = in.frame_maximized ? nearest_monitor(screen, in.frame) : screen.virtual_screen;
  if (area.empty()) area = screen.virtual_screen;
  // Each pass can only move the icon onto the one nearest monitor, so the loop ends after a
  // few passes; the bound keeps a degenerate layout from spinning.
  for (int pass = 0; pass < 8; ++pass) {
    const rect_t placed = clamp_into(icon, area);
    // The last column and row of the icon are inside it (right and bottom are exclusive).
    const point_t corners[] = {{placed.left, placed.top},
                               {placed.right - 1, placed.top},
                               {placed.left, placed.bottom - 1},
                               {placed.right - 1, placed.bottom - 1}};
    const bool all_on = std::all_of(std::begin(corners), std::end(corners),
                                    [&](point_t p) { return on_a_monitor(screen, p); });
    if (all_on || screen.monitors.empty()) return placed;
    const rect_t next = nearest_monitor(screen, in.frame);
    // Neither the icon nor the area would change, so further passes would only repeat this result.
    if (placed == icon && next == area) return placed;
    icon = placed;
    area = next;
  }
  return clamp_into(icon, area);
}

}  // namespace feedback
