// The icon's timers, balloons and clicks, run on a clock of the test's own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "feedback/icon_logic.h"
#include "tracecore/test_sink.h"

namespace feedback {
namespace {

// Effects recorded as text, with one-shot timers that fire when the clock passes their time.
class fake_icon_t : public icon_effects_t {
 public:
  // Balloon, menu and command effects in call order. Timers and redraws are recorded elsewhere.
  std::vector<std::string> log;
  // Holds only pending timers. A timer leaves the map when it fires or is stopped.
  std::map<unsigned, unsigned> due;  // timer id -> time it runs out
  unsigned now = 0;
  // Must be set before anything can call redraw, because redraw dereferences it.
  icon_logic_t* logic = nullptr;
  // The logic's state at each redraw, so tests can see the order of pictures shown.
  std::vector<int> states_drawn;

  // Assigning through the map replaces any pending deadline for the same id. This is how
  // restarting a timer moves it later, as the two-report test relies on.
  void start_timer(unsigned id, unsigned period_ms) override { due[id] = now + period_ms; }
  void stop_timer(unsigned id) override { due.erase(id); }
  void redraw() override { states_drawn.push_back(logic->state()); }
  void show_balloon(unsigned id) override { log.push_back("balloon " + std::to_string(id)); }
  void hide_balloon() override { log.push_back("hide balloon"); }
  void open_menu(point_t at) override { log.push_back("menu " + std::to_string(at.x) + "," + std::to_string(at.y)); }
  void post_command(int command) override { log.push_back("command " + std::to_string(command)); }

  // Moves the clock to `t`, firing each timer that runs out on the way in time order.
  void advance_to(unsigned t) {
    // Rescans after each firing, because a handler may start or stop timers, including ones due
    // before t.
    for (;;) {
      auto next = due.end();
      for (auto it = due.begin(); it != due.end(); ++it) {
        // Picks the earliest deadline not after t. The strict "<" keeps the lowest id when two
        // deadlines are equal.
        if (it->second <= t && (next == due.end() || it->second < next->second)) next = it;
      }
      if (next == due.end()) break;
      // Sets the clock to the deadline before the handler runs, so timers it starts count from
      // that moment and not from t.
      now = next->second;
      unsigned id = next->first;
      // Erased before the call, so a handler that restarts the same id keeps its new entry.
      due.erase(next);
      logic->timer_expired(id);
    }
    // Moves the clock to t even when no timer fired, so the next start_timer counts from t.
    now = t;
  }
};

// fake is declared before logic, so it is built first and logic can take it by reference.
struct icon_fixture_t {
  fake_icon_t fake;
  icon_logic_t logic;
  explicit icon_fixture_t(bool complex_feedback, unsigned double_click_ms = 500)
      : logic(fake, double_click_ms, complex_feedback) {
    // Closes the loop, so the fake's redraw can read the logic's state.
    fake.logic = &logic;
  }
};

// Packs a report the way the tests send it, with the state shifted up by 8 and the quality in the
// low byte. For example, state 2 with quality 9 gives 0x209.
constexpr std::uintptr_t report(int state, int quality) { return static_cast<std::uintptr_t>(state << 8 | quality); }

// A bad-quality report starts a 2-second picture timer. With complex feedback and a quality of 2
// or more, it also shows a balloon that a second timer hides at 8 seconds.
TEST(IconLogic, BadQualityReports) {
  struct row_t {
    const char* what;
    bool complex_feedback;
    int quality;
    std::vector<std::string> effects;  // up to the end of both timers
    bool hide_timer;
  } rows[] = {
      {.what = "quality 1: only the 2-second picture", .complex_feedback = true, .quality = 1, .effects = {},
       .hide_timer = false},
      {.what = "quality 0: only the 2-second picture", .complex_feedback = true, .quality = 0, .effects = {},
       .hide_timer = false},
      {.what = "quality 2", .complex_feedback = true, .quality = 2, .effects = {"balloon 40123", "hide balloon"},
       .hide_timer = true},
      {.what = "quality 4", .complex_feedback = true, .quality = 4, .effects = {"balloon 40125", "hide balloon"},
       .hide_timer = true},
      {.what = "quality 7: the catch-all text, hidden after 8 seconds", .complex_feedback = true, .quality = 7,
       .effects = {"balloon 40126", "hide balloon"}, .hide_timer = true},
      {.what = "without complex feedback no balloon, and a bad-quality report hides none", .complex_feedback = false,
       .quality = 7, .effects = {}, .hide_timer = false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    icon_fixture_t icon(r.complex_feedback);
    icon.logic.finger_activity(report(sensor_bad_quality, r.quality));
    EXPECT_EQ(icon.logic.state(), sensor_bad_quality);
    // The picture timer starts for every row, whatever the quality.
    EXPECT_EQ(icon.fake.due.count(timer_finger_anim), 1u);
    EXPECT_EQ(icon.fake.due.count(timer_hide_balloon), r.hide_timer ? 1u : 0u);
    // At 1999 ms the picture is still showing. At 2000 ms the timer fires and the state drops to
    // rest.
    icon.fake.advance_to(1999);
    EXPECT_EQ(icon.logic.state(), sensor_bad_quality);
    icon.fake.advance_to(2000);
    EXPECT_EQ(icon.logic.state(), state_rest) << "the picture returns to rest after 2 seconds";
    if (r.hide_timer) {
      // Only the balloon has been logged so far. Its hide is still pending at 7999 ms.
      icon.fake.advance_to(7999);
      EXPECT_EQ(icon.fake.log.size(), 1u) << "the balloon stays until 8 seconds";
    }
    // Runs every timer to the end, so the log is complete for the comparison.
    icon.fake.advance_to(8000);
    EXPECT_EQ(icon.fake.log, r.effects);
  }
}

// The first report's timer is due at 2000 ms. The second report at 1000 ms restarts it to 3000 ms,
// so the good result still shows at 2500 and 2999.
TEST(IconLogic, TwoReportsOneSecondApartKeepThePictureTwoSecondsAfterTheSecond) {
  icon_fixture_t icon(true);
  icon.logic.finger_activity(report(sensor_processing, 0));
  icon.fake.advance_to(1000);
  icon.logic.finger_activity(report(sensor_good_result, 0));
  icon.fake.advance_to(2500);
  EXPECT_EQ(icon.logic.state(), sensor_good_result) << "the first report's timer was restarted";
  icon.fake.advance_to(2999);
  EXPECT_EQ(icon.logic.state(), sensor_good_result);
  icon.fake.advance_to(3000);
  EXPECT_EQ(icon.logic.state(), state_rest);
  // Each report and the final return to rest redraw once, so there are three redraws.
  EXPECT_EQ(icon.fake.states_drawn, (std::vector<int>{sensor_processing, sensor_good_result, state_rest}));
  EXPECT_EQ(icon.fake.log, (std::vector<std::string>{"hide balloon", "hide balloon"}))
      << "a report other than bad quality hides any balloon";
}

// Quality 3 shows a balloon at 0 ms. The good report at 500 ms hides it long before its 8-second
// timer.
TEST(IconLogic, AGoodReportHidesTheBalloonOfABadOne) {
  icon_fixture_t icon(true);
  icon.logic.finger_activity(report(sensor_bad_quality, 3));
  icon.fake.advance_to(500);
  icon.logic.finger_activity(report(sensor_good_result, 0));
  EXPECT_EQ(icon.fake.log, (std::vector<std::string>{"balloon 40124", "hide balloon"}));
}

TEST(IconLogic, FingerReportIsTraced) {
  // Records trace output for as long as it is in scope, so it must be created before the report is
  // sent.
  tracecore::testing::capture_t trace;
  icon_fixture_t icon(false);
  icon.logic.finger_activity(report(sensor_bad_result, 9) | 0x10000);  // bits above the low word are ignored
  EXPECT_TRUE(trace.contains("finger animation: sensorstate: badResult, scanquality = 9")) << trace.dump();
  EXPECT_TRUE(trace.has('<', "drawing::updatestate")) << trace.dump();
  EXPECT_EQ(icon.logic.state(), sensor_bad_result);
}

// The press at 0 and the release at 100 open nothing until 600. The 500 ms wait counts from the
// release, so a press-timed wait would already have fired by 599.
TEST(IconLogic, ClickOpensTheMenuOnlyAfterTheDoubleClickInterval) {
  icon_fixture_t icon(false, 500);
  icon.logic.set_active(true);
  icon.logic.left_button_down({16, 14}, true);
  icon.fake.advance_to(100);
  icon.logic.left_button_up();
  icon.fake.advance_to(599);
  EXPECT_TRUE(icon.fake.log.empty()) << "no menu before the interval has passed";
  icon.fake.advance_to(600);
  EXPECT_EQ(icon.fake.log, (std::vector<std::string>{"menu 16,14"}));
  icon.fake.advance_to(5000);
  // A later timer firing does not open the menu a second time.
  EXPECT_EQ(icon.fake.log.size(), 1u) << "the stored point is used once";
}

// The double-click cancels the menu pending from the first click and posts its command instead.
TEST(IconLogic, DoubleClickPostsItsCommandAndNoMenu) {
  icon_fixture_t icon(false, 500);
  icon.logic.set_active(true);
  // The system's order: press, release, double-click in place of the second press, release.
  icon.logic.left_button_down({16, 16}, true);
  icon.logic.left_button_up();
  icon.fake.advance_to(200);
  icon.logic.double_click(true);
  icon.logic.left_button_up();
  icon.fake.advance_to(5000);
  EXPECT_EQ(icon.fake.log, (std::vector<std::string>{"command 29011"}));
  // The release after the double-click clears the held state, so no drag or hold is left behind.
  EXPECT_FALSE(icon.logic.left_held());
}

// In each row a click sets up a pending menu, then an optional double-click and a right click
// decide what is left at 5000 ms.
TEST(IconLogic, ClickRules) {
  struct row_t {
    const char* what;
    bool active;
    bool dblclk_in_area;
    bool right_in_area;
    std::vector<std::string> log;
  } rows[] = {
      {.what = "an inactive icon opens no menu after a click", .active = false, .dblclk_in_area = false,
       .right_in_area = false, .log = {}},
      {.what = "a double-click outside the command area posts nothing and cancels the click", .active = true,
       .dblclk_in_area = false, .right_in_area = false, .log = {}},
      {.what = "a right press in the command area opens the menu at once", .active = true,
       .dblclk_in_area = false, .right_in_area = true, .log = {"menu 3,4"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    icon_fixture_t icon(false, 500);
    icon.logic.set_active(r.active);
    icon.logic.left_button_down({1, 1}, false);
    icon.logic.left_button_up();
    // An inactive icon gets no double-click, so its row tests only that the plain click opens
    // nothing.
    if (r.active) icon.logic.double_click(r.dblclk_in_area);
    // The right press passes the area flag from the row. Only the in-area row logs a menu, at the
    // right-press point.
    icon.logic.right_button_down({3, 4}, r.right_in_area);
    icon.logic.right_button_up();
    icon.fake.advance_to(5000);
    EXPECT_EQ(icon.fake.log, r.log);
  }
}

// Walks one icon through mark, hover and button changes, checking the frame or flag after each
// step against the frame_index runs.
TEST(IconLogic, DrawingStateFollowsMarksAndMouse) {
  icon_fixture_t icon(false);
  EXPECT_EQ(frame_index(icon.logic.drawing_state()), 7) << "at rest, inactive, untrained";
  icon.logic.set_active(true);
  icon.logic.set_trained(true);
  EXPECT_EQ(frame_index(icon.logic.drawing_state()), 6);
  // mouse_move returns true only when the in-area flag flips, which is when a redraw is needed.
  EXPECT_TRUE(icon.logic.mouse_move(true));
  EXPECT_FALSE(icon.logic.mouse_move(true)) << "no flip, no redraw";
  // Trained, active and hovering gives frame 5, the same place as 12 in the untrained run.
  EXPECT_EQ(frame_index(icon.logic.drawing_state()), 5);
  // The point {1, 1} lies outside the command area, so the press counts as a drag.
  icon.logic.left_button_down({1, 1}, false);
  EXPECT_TRUE(icon.logic.dragging()) << "a press on the ring drags";
  EXPECT_EQ(icon.logic.drawing_state().flags & flag_button_held, flag_button_held);
  icon.logic.mouse_leave();
  EXPECT_EQ(icon.logic.drawing_state().flags & flag_in_command_area, flag_in_command_area)
      << "leaving while the button is held keeps the hover";
  icon.logic.left_button_up();
  EXPECT_FALSE(icon.logic.dragging());
  icon.logic.mouse_leave();
  // After the release, leaving clears the hover and the frame goes back to 6.
  EXPECT_EQ(frame_index(icon.logic.drawing_state()), 6);
  icon.logic.set_trained(false);
  icon.logic.set_password_change(true);
  // Untrained with the password-change mark moves rest and active from 6 to 20 in the third run.
  EXPECT_EQ(frame_index(icon.logic.drawing_state()), 20);
  icon.logic.left_button_down({16, 16}, true);
  EXPECT_FALSE(icon.logic.dragging()) << "a press in the command area does not drag";
}

TEST(IconLogic, CommandAreaIsTheMiddleHalf) {
  // The area spans a quarter to three quarters of each side: 32 / 4 = 8 and 3 * 32 / 4 = 24.
  const rect_t area = command_area(32, 32);
  EXPECT_EQ(area, (rect_t{8, 8, 24, 24}));
  EXPECT_TRUE(area.contains({16, 16}));
  EXPECT_FALSE(area.contains({2, 16}));
  // The right edge, 24, is outside, so the area is half-open.
  EXPECT_FALSE(area.contains({24, 16}));
}

}  // namespace
}  // namespace feedback
