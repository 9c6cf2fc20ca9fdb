// The frame the icon shows for each drawing state, and the frames of an image strip.
#include <gtest/gtest.h>

#include "feedback/frame_choice.h"

namespace feedback {
namespace {

// Short names for the three flag bits so the state rows below stay on one line each.
constexpr std::uint8_t active = flag_active;
constexpr std::uint8_t area = flag_in_command_area;
constexpr std::uint8_t held = flag_button_held;

// The expected frames fall in three runs of seven: 0 to 6 for trained pages, 7 to 13 for untrained
// ones, and 14 to 20 for the password-change mark. For example, rest and inactive gives 0, 7 or 14
// by group. When both group bits are set, the trained run is used.
TEST(FrameChoice, EachStateFlagAndGroupPicksItsFrame) {
  // Each row is a drawing state (sensor state, flags, group bits) and the frame index frame_index
  // must return for it.
  struct row_t {
    const char* what;
    drawing_state_t state;
    int frame;
  } rows[] = {
      {.what = "rest, inactive, trained", .state = {state_rest, 0, group_trained}, .frame = 0},
      {.what = "rest, inactive, untrained", .state = {state_rest, 0, 0}, .frame = 7},
      {.what = "rest, inactive, password change", .state = {state_rest, 0, group_password_change}, .frame = 14},
      {.what = "rest, inactive: the command area does not count", .state = {state_rest, area, 0}, .frame = 7},
      {.what = "rest, active", .state = {state_rest, active, group_trained}, .frame = 6},
      {.what = "rest, active, cursor in the command area", .state = {state_rest, active | area, 0}, .frame = 12},
      {.what = "rest, active, button held outside the area", .state = {state_rest, active | held, 0}, .frame = 13},
      {.what = "processing, inactive", .state = {sensor_processing, 0, group_trained}, .frame = 5},
      {.what = "processing, active, password change",
       .state = {sensor_processing, active, group_password_change},
       .frame = 19},
      {.what = "good result, inactive", .state = {sensor_good_result, 0, 0}, .frame = 9},
      {.what = "good result, active", .state = {sensor_good_result, active, 0}, .frame = 11},
      {.what = "bad result, inactive", .state = {sensor_bad_result, 0, group_trained}, .frame = 1},
      {.what = "bad quality, active", .state = {sensor_bad_quality, active, group_trained}, .frame = 3},
      {.what = "disconnected, active, password change",
       .state = {sensor_disconnected, active, group_password_change},
       .frame = 17},
      {.what = "state 9 counts as a bad result", .state = {9, 0, 0}, .frame = 8},
      {.what = "waiting for a finger", .state = {sensor_waiting_for_finger, 0, group_trained}, .frame = 6},
      {.what = "uninit", .state = {sensor_uninit, active, 0}, .frame = 13},
      {.what = "an unknown state", .state = {42, 0, group_password_change}, .frame = 20},
      {.what = "trained wins over the password-change mark",
       .state = {state_rest, 0, group_trained | group_password_change},
       .frame = 0},
  };
  // Every row is checked even after a failure, so one run reports every wrong frame.
  for (const auto& r : rows) {
    // Labels any failure with the row's text, because the rows share one EXPECT line.
    SCOPED_TRACE(r.what);
    EXPECT_EQ(frame_index(r.state), r.frame);
  }
}

// The frame count comes from the longer side divided by the shorter one. For example, 672 by 32
// gives 21 frames of 32. For 100 by 30 there are 3 whole frames, and 100 / 3 rounds down to a
// width of 33.
TEST(FrameChoice, StripLayoutFollowsTheLongerSide) {
  struct row_t {
    const char* what;
    int width, height;
    strip_layout_t layout;
  } rows[] = {
      {.what = "21 square frames side by side", .width = 672, .height = 32, .layout = {21, 32, 32, true}},
      {.what = "21 frames stacked", .width = 24, .height = 504, .layout = {21, 24, 24, false}},
      {.what = "a remainder is spread over the frames", .width = 100, .height = 30, .layout = {3, 33, 30, true}},
      {.what = "a single square frame", .width = 16, .height = 16, .layout = {1, 16, 16, true}},
      {.what = "no width", .width = 0, .height = 32, .layout = {0, 0, 0, true}},
      {.what = "no height", .width = 672, .height = 0, .layout = {0, 0, 0, true}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const strip_layout_t got = strip_layout(r.width, r.height);
    EXPECT_EQ(got.count, r.layout.count);
    EXPECT_EQ(got.frame_width, r.layout.frame_width);
    EXPECT_EQ(got.frame_height, r.layout.frame_height);
    // A strip with no width or height has no frames, so its direction is not checked.
    if (got.count) {
      EXPECT_EQ(got.horizontal, r.layout.horizontal);
    }
  }
}

// frame_origin reports whether the index falls inside the strip and, if so, writes that frame's
// top-left corner.
TEST(FrameChoice, AFrameBeyondTheStripIsNotDrawn) {
  // A 140 by 20 strip holds 7 frames of 20, one group's run, so frame 6 starts at 6 * 20 = 120.
  const strip_layout_t seven = strip_layout(7 * 20, 20);
  int x = -1, y = -1;
  ASSERT_TRUE(frame_origin(seven, 6, x, y));
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 0);
  // Index 7 is one past the last frame of a seven-frame strip, so nothing is drawn.
  EXPECT_FALSE(frame_origin(seven, 7, x, y)) << "an untrained page's frame in a strip of one group";
  EXPECT_FALSE(frame_origin(seven, -1, x, y));
  // A 20 by 420 strip stacks 21 frames, so the last one, frame 20, starts at y = 20 * 20 = 400.
  const strip_layout_t stacked = strip_layout(20, 21 * 20);
  ASSERT_TRUE(frame_origin(stacked, 20, x, y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 400);
  // An empty strip has no frame to place, not even frame 0.
  EXPECT_FALSE(frame_origin(strip_layout(0, 0), 0, x, y));
}

// Values past the named states trace as "unknown".
TEST(FrameChoice, SensorStatesAreTracedByName) {
  EXPECT_STREQ(sensor_state_name(1), "waitingForFinger");
  EXPECT_STREQ(sensor_state_name(5), "badQuality");
  EXPECT_STREQ(sensor_state_name(6), "sensorDisconnected");
  EXPECT_STREQ(sensor_state_name(7), "unknown");
}

}  // namespace
}  // namespace feedback
