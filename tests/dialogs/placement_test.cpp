/*
 * Checks dialogs::centred against a table of cases. The dialog of the given size is centred over
 * one rectangle, then moved back inside the work area, and the top-left corner wins when the
 * dialog is too large to fit.
 */
#include "dialogs/placement.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace dialogs {
namespace {

struct placement_case_t {
  const char* what;
  std::int32_t width, height;
  // Rectangles read as {left, top, right, bottom}: owner {100,100,500,400} has its centre at
  // (300,250), so a 200×100 dialog lands at (200,200).
  rect_t over, work;
  point_t expected;
};

TEST(Placement, CentresOverTheRectangleAndStaysInsideTheWorkArea) {
  constexpr rect_t kWork{0, 0, 1024, 768};
  // In the last case the midpoint of INT32_MIN and INT32_MAX is -0.5, taken as -1; subtracting
  // half of 100 gives the expected -51.
  const placement_case_t kCases[] = {
      {.what = "centred over an owner", .width = 200, .height = 100, .over = {100, 100, 500, 400}, .work = kWork,
       .expected = {200, 200}},
      {.what = "centred over the work area", .width = 200, .height = 100, .over = kWork, .work = kWork,
       .expected = {412, 334}},
      {.what = "an owner at the left edge: kept inside", .width = 300, .height = 100,
       .over = {-50, 100, 50, 200}, .work = kWork, .expected = {0, 100}},
      {.what = "an owner at the bottom right: kept inside", .width = 300, .height = 200,
       .over = {950, 700, 1100, 800}, .work = kWork, .expected = {724, 568}},
      {.what = "a dialog larger than the work area keeps its top-left corner in view", .width = 2000,
       .height = 1000, .over = kWork, .work = kWork, .expected = {0, 0}},
      {.what = "a work area that does not start at 0 (a second monitor)", .width = 100, .height = 100,
       .over = {1024, 0, 2048, 768}, .work = {1024, 0, 2048, 738}, .expected = {1486, 334}},
      {.what = "rectangles at the ends of the 32-bit range do not overflow", .width = 100, .height = 100,
       .over = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, .work = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
       .expected = {-51, -51}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    point_t at = centred(c.width, c.height, c.over, c.work);
    EXPECT_EQ(at.x, c.expected.x);
    EXPECT_EQ(at.y, c.expected.y);
  }
}

}  // namespace
}  // namespace dialogs
