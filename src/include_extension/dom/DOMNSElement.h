// The element rectangle as the engine of version 1.9.2 gives it: the bounding client
// rectangle, scaled from CSS pixels to screen pixels with the window's zoom.
#pragma once

#include <cstdint>

#include "xpcom/dom/dom.h"
#include "xpcom/nscore.h"

namespace qvext::dom {

// A rectangle in pixels.
struct dom_rect_t {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const dom_rect_t&, const dom_rect_t&) = default;
};

// A coordinate summed in 64 bits, brought back into the 32-bit range by clamping (never
// wrapping), as the bounding rectangle clamps what a page's floats give.
constexpr std::int32_t clamp_coordinate(std::int64_t v) noexcept {
  constexpr std::int64_t lo = INT32_MIN, hi = INT32_MAX;
  return std::int32_t(v < lo ? lo : v > hi ? hi : v);
}

class CDOMWindowUtilsImpl {
 public:
  // Screen pixels per CSS pixel of the window (its zoom). Leaves scale unchanged and returns
  // the failing status when the window does not tell, or tells something unusable.
  static nsresult getScreenPixelsPerCSSPixel(nsIDOMWindow* window, float& scale);
};

class CDOMNSElementImpl {
 public:
  // E_POINTER when the element has no nsIDOMNSElement or no rectangle; otherwise 0 and the
  // rectangle (each edge times the zoom, truncated toward zero).
  static nsresult getBoundingClientRect(nsISupports* element, dom_rect_t& rect);
};

}  // namespace qvext::dom
