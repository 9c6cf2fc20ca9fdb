// The saved place of the icon: its text, its key and the place kept after a drag.
#include <gtest/gtest.h>

#include "feedback/avatar_position.h"

namespace feedback {
namespace {

// Each row either parses to its place or gives the fallback. Only an upper-case Q followed by
// exactly three numbers passes, and a leading plus is allowed. Trailing text, an empty number, an
// out-of-range number, corner 5 or a negative corner all give the fallback.
TEST(AvatarPosition, ParsesOnlyTheFourPartForm) {
  // The fallback is also the place used when nothing is saved: corner 0, with the icon's centre 33
  // pixels below that corner.
  const avatar_position_t fallback{0, 0, 33};
  struct row_t {
    const char* what;
    std::u16string_view text;
    avatar_position_t position;
  } rows[] = {
      {.what = "a saved place", .text = u"Q:3:-20:-40", .position = {3, -20, -40}},
      {.what = "corner 0 with a plus sign", .text = u"Q:0:+5:7", .position = {0, 5, 7}},
      {.what = "corner 5", .text = u"Q:5:10:10", .position = fallback},
      {.what = "a negative corner", .text = u"Q:-1:10:10", .position = fallback},
      {.what = "three parts", .text = u"Q:1:10", .position = fallback},
      {.what = "five parts", .text = u"Q:1:10:10:1", .position = fallback},
      {.what = "another first part", .text = u"P:1:10:10", .position = fallback},
      {.what = "a lower-case first part", .text = u"q:1:10:10", .position = fallback},
      {.what = "a number with trailing text", .text = u"Q:1:10px:10", .position = fallback},
      {.what = "an empty number", .text = u"Q:1::10", .position = fallback},
      {.what = "a number out of range", .text = u"Q:1:99999999999:10", .position = fallback},
      {.what = "nothing", .text = u"", .position = fallback},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(parse_position(r.text), r.position);
  }
}

// Formatting and parsing invert each other for valid places. The literal shows that negatives get
// a minus sign and positives get no plus sign.
TEST(AvatarPosition, FormatReadsBack) {
  for (const avatar_position_t p : {avatar_position_t{3, -17, -40}, avatar_position_t{0, 0, 33}}) {
    EXPECT_EQ(parse_position(format_position(p)), p);
  }
  EXPECT_EQ(format_position({2, 4, -9}), u"Q:2:4:-9");
}

// The icon key wins whenever it is non-empty. An empty one falls back to the frame class after the
// same prefix.
TEST(AvatarPosition, TheKeyIsTheIconKeyElseTheFrameClass) {
  EXPECT_EQ(position_setting_name(u"", u"FFFrame"), u"@lavatar_position::FFFrame");
  EXPECT_EQ(position_setting_name(u"bank", u"FFFrame"), u"@lavatar_position::bank");
}

// The centre is the client rect's corner plus the offset, and the rect starts half the size before
// it. In the corner 3 row, (500, 400) + (-20, -30) = (480, 370), and minus 16 gives (464, 354).
TEST(AvatarPosition, IconRectCentresOnTheCornerPlusOffset) {
  const rect_t client{100, 200, 500, 400};
  EXPECT_EQ(icon_rect_at(client, {0, 0, 33}, 32, 32), (rect_t{84, 217, 116, 249}));
  EXPECT_EQ(icon_rect_at(client, {3, -20, -30}, 32, 32), (rect_t{464, 354, 496, 386}));
  EXPECT_EQ(icon_rect_at(client, {1, 0, 0}, 33, 31), (rect_t{484, 185, 517, 216}))
      << "odd sizes: half the size rounds down";
}

// The corner is picked by comparing the icon's centre with the client's centre, and the offset is
// the centre minus that corner. In the outside row, centre (616, 36) is right of 300 and above
// 200, so corner 1 at (500, 100) and offset (116, -64). A centre exactly on the client centre goes
// to corner 3.
TEST(AvatarPosition, DragKeepsTheQuarterTheCentreIsIn) {
  const rect_t client{100, 100, 500, 300};  // centre (300, 200)
  struct row_t {
    const char* what;
    rect_t icon;
    avatar_position_t saved;
  } rows[] = {
      {.what = "top left", .icon = {110, 110, 142, 142}, .saved = {0, 26, 26}},
      {.what = "top right", .icon = {450, 110, 482, 142}, .saved = {1, -34, 26}},
      {.what = "bottom left", .icon = {110, 250, 142, 282}, .saved = {2, 26, -34}},
      {.what = "right of and below the centre", .icon = {450, 250, 482, 282}, .saved = {3, -34, -34}},
      {.what = "exactly on the centre counts as bottom right", .icon = {284, 184, 316, 216}, .saved = {3, -200, -100}},
      {.what = "dropped outside the content area", .icon = {600, 20, 632, 52}, .saved = {1, 116, -64}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const avatar_position_t saved = position_after_drag(client, r.icon);
    EXPECT_EQ(saved, r.saved);
    // Placing the saved value at the 32-pixel size must reproduce the dragged rect exactly, so
    // dragging and placing invert each other.
    EXPECT_EQ(icon_rect_at(client, saved, 32, 32), r.icon) << "the saved place puts the icon back";
  }
}

}  // namespace
}  // namespace feedback
