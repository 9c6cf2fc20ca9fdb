// Where the icon sits relative to the browser's content area, and how that place is kept in
// the settings: a corner of the content area's client rectangle and the offset of the icon's
// centre from it, stored as the text "Q:corner:dx:dy" under a key per icon kind.
#pragma once

#include <string>
#include <string_view>

#include "feedback/geometry.h"

namespace feedback {

enum corner_t : int { corner_top_left = 0, corner_top_right = 1, corner_bottom_left = 2, corner_bottom_right = 3 };

struct avatar_position_t {
  int corner = corner_top_left;
  int dx = 0;
  int dy = 33;
  friend bool operator==(const avatar_position_t&, const avatar_position_t&) = default;
};

// The setting's name: the prefix followed by the icon key of the page's manifest, or by the
// frame class ("FFFrame") when the manifest names none.
std::u16string position_setting_name(std::u16string_view icon_key, std::u16string_view frame_class);

// Reads "Q:%d:%d:%d". Anything else (another part count, another first part, a number that does
// not parse, a corner outside 0..3) gives the default place.
avatar_position_t parse_position(std::u16string_view text);

std::u16string format_position(const avatar_position_t& position);

// The point of the client rectangle that the corner names (right and bottom exclusive edges).
point_t corner_point(const rect_t& client, int corner) noexcept;

// The icon's rectangle before it is kept on screen: its centre at the corner point plus the
// offset.
rect_t icon_rect_at(const rect_t& client, const avatar_position_t& position, int width, int height) noexcept;

// The position that keeps a dragged icon where it was dropped: the corner is the quarter of
// the client rectangle in which the icon's centre lies, the offset the centre minus that
// corner's point.
avatar_position_t position_after_drag(const rect_t& client, const rect_t& icon) noexcept;

}  // namespace feedback
