// Where the icon lands on the screen for a saved place and a monitor layout.
#include <gtest/gtest.h>

#include "feedback/placement.h"

namespace feedback {
namespace {

// Two monitors side by side, the right one lower and smaller.
const screen_layout_t kTwoMonitors{
    .monitors = {{0, 0, 1920, 1080}, {1920, 200, 3200, 1224}},
    .virtual_screen = {0, 0, 3200, 1224},
};
const screen_layout_t kOneMonitor{
    .monitors = {{0, 0, 1024, 768}},
    .virtual_screen = {0, 0, 1024, 768},
};

TEST(Placement, KeepsTheIconOnScreen) {
  struct row_t {
    const char* what;
    const screen_layout_t* screen;
    placement_input_t input;
    rect_t placed;
  } rows[] = {
      {.what = "the default place below the top-left corner of the content",
       .screen = &kOneMonitor,
       .input = {.client = {100, 150, 900, 700}, .position = {0, 0, 33}, .width = 32, .height = 32,
                 .frame = {90, 80, 910, 710}},
       .placed = {84, 167, 116, 199}},
      {.what = "a corner place that would cross the left screen edge keeps a one-pixel margin",
       .screen = &kOneMonitor,
       .input = {.client = {0, 60, 800, 600}, .position = {0, 0, 33}, .width = 32, .height = 32,
                 .frame = {0, 0, 800, 600}},
       .placed = {1, 77, 33, 109}},
      {.what = "a place below the bottom of the screen is pulled up",
       .screen = &kOneMonitor,
       .input = {.client = {0, 60, 1024, 768}, .position = {3, -5, 20}, .width = 32, .height = 32,
                 .frame = {0, 0, 1024, 768}},
       .placed = {991, 735, 1023, 767}},
      {.what = "the gap between monitors: a corner on no monitor moves the icon onto the nearest",
       .screen = &kTwoMonitors,
       .input = {.client = {1500, 50, 1930, 900}, .position = {1, 0, 80}, .width = 32, .height = 32,
                 .frame = {1500, 0, 1930, 910}},
       .placed = {1887, 114, 1919, 146}},
      {.what = "a place saved on a monitor that is gone comes back to the browser's monitor",
       .screen = &kOneMonitor,
       .input = {.client = {100, 100, 900, 700}, .position = {1, 1500, 40}, .width = 32, .height = 32,
                 .frame = {90, 80, 910, 710}},
       .placed = {991, 124, 1023, 156}},
      {.what = "a maximised frame keeps the icon on its own monitor",
       .screen = &kTwoMonitors,
       .input = {.client = {1920, 260, 3200, 1224}, .position = {0, -30, 33}, .width = 32, .height = 32,
                 .frame = {1920, 200, 3200, 1224}, .frame_maximized = true},
       .placed = {1921, 277, 1953, 309}},
      {.what = "without a maximised frame the virtual screen lets it cross onto the other monitor",
       .screen = &kTwoMonitors,
       .input = {.client = {1920, 260, 3200, 1224}, .position = {0, -30, 33}, .width = 32, .height = 32,
                 .frame = {1920, 200, 3200, 1224}},
       .placed = {1874, 277, 1906, 309}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(place_icon(r.input, *r.screen), r.placed);
  }
}

TEST(Placement, NearestMonitorPrefersOverlapThenDistance) {
  EXPECT_EQ(nearest_monitor(kTwoMonitors, {1800, 300, 2200, 400}), (rect_t{1920, 200, 3200, 1224}))
      << "more of the window lies on the right monitor";
  EXPECT_EQ(nearest_monitor(kTwoMonitors, {3300, 1300, 3400, 1400}), (rect_t{1920, 200, 3200, 1224}))
      << "off every monitor: the closest one";
  EXPECT_EQ(nearest_monitor(kTwoMonitors, {-500, -500, -400, -400}), (rect_t{0, 0, 1920, 1080}));
  EXPECT_TRUE(nearest_monitor(screen_layout_t{}, {0, 0, 10, 10}).empty());
}

TEST(Placement, ClampLeavesOnePixelAndLetsTopLeftWin) {
  const rect_t area{0, 0, 100, 100};
  EXPECT_EQ(clamp_into({-10, -10, 22, 22}, area), (rect_t{1, 1, 33, 33}));
  EXPECT_EQ(clamp_into({90, 90, 122, 122}, area), (rect_t{67, 67, 99, 99}));
  EXPECT_EQ(clamp_into({10, 10, 210, 210}, area), (rect_t{1, 1, 201, 201})) << "larger than the area";
}

}  // namespace
}  // namespace feedback
