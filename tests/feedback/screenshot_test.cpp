// The feedback icon as the user sees it, compared with the pictures in docs/feedback: the icon
// in several states over a browser window, a balloon, and the opened menu. A change that breaks
// the drawing, the strip, the balloon or the menu shows as a difference beyond the tolerance.
// With QV_UPDATE_SCREENSHOTS set the test writes the pictures anew instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "feedback/feedback_test_windows.h"
#include "feedback/screen_picture.h"

namespace feedback {
namespace {

using testing::feedback_fixture_t;
using testing::picture_t;
using testing::pump;

void check_picture(const char* name, const picture_t& shot) {
  const std::wstring reference = qvtest::windows_path(QV_SOURCE_DIR "/docs/feedback/") + platform::utf8_to_wide(name);
  if (std::getenv("QV_UPDATE_SCREENSHOTS")) {
    ASSERT_TRUE(testing::write_png(reference, shot));
    return;
  }
  const auto expected = testing::read_png(reference);
  ASSERT_TRUE(expected) << name << " is missing; run with QV_UPDATE_SCREENSHOTS=1 to make it";
  const testing::difference_t d = testing::compare(shot, *expected);
  const bool close = d.same_size && d.mean <= 6.0 && d.far_share <= 0.02;
  if (!close) {
    testing::write_png(qvtest::windows_path(QV_BINARY_DIR "/tests/feedback/") + platform::utf8_to_wide(name), shot);
  }
  EXPECT_TRUE(d.same_size) << name;
  EXPECT_LE(d.mean, 6.0) << name << ": mean difference per channel";
  EXPECT_LE(d.far_share, 0.02) << name << ": share of pixels far off";
}

// A browser window with a plain page: grey frame, white content.
void paint_as_page(feedback_fixture_t& f) {
  ::SetClassLongPtrW(f.browser.top.get(), GCLP_HBRBACKGROUND,
                     reinterpret_cast<LONG_PTR>(::GetStockObject(LTGRAY_BRUSH)));
  ::SetClassLongPtrW(f.browser.content, GCLP_HBRBACKGROUND,
                     reinterpret_cast<LONG_PTR>(::GetStockObject(WHITE_BRUSH)));
  ::ShowWindow(f.browser.view, SW_HIDE);
  ::RedrawWindow(f.browser.top.get(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  pump(100);
}

POINT icon_centre(feedback_fixture_t& f) {
  const RECT r = f.icon_rect();
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

RECT around(POINT c, int left, int top, int right, int bottom) {
  return {c.x - left, c.y - top, c.x + right, c.y + bottom};
}

TEST(FeedbackScreenshots, IconStatesOverABrowserWindow) {
  feedback_fixture_t f;
  f.settings->values[u"@lavatar_position::FFFrame"] = u"Q:1:-40:40";
  f.create();
  paint_as_page(f);
  struct state_t {
    const char* what;
    std::function<void()> act;
  } states[] = {
      {"trained page, at rest", [&] { f.messages.trained = true; f.show(u"bank.example", vocabulary::feedback_mode::trained); }},
      {"trained page, good scan", [&] { f.icon->on_finger_activity(0x0300, 0); }},
      {"untrained page, at rest",
       [&] {
         f.messages.trained = false;
         ::SendMessageW(f.icon->icon_window(), WM_TIMER, timer_finger_anim, 0);
         f.show(u"bank.example", vocabulary::feedback_mode::training_prompt);
       }},
      {"untrained page, bad scan", [&] { f.icon->on_finger_activity(0x0400, 0); }},
      {"untrained page, processing", [&] { f.icon->on_finger_activity(0x0200, 0); }},
      {"password-change screen",
       [&] {
         ::SendMessageW(f.icon->icon_window(), WM_TIMER, timer_finger_anim, 0);
         f.show(u"bank.example", vocabulary::feedback_mode::password_change);
       }},
  };
  std::vector<picture_t> parts;
  for (const auto& s : states) {
    SCOPED_TRACE(s.what);
    s.act();
    pump(150);
    ASSERT_TRUE(f.icon_visible());
    parts.push_back(testing::capture_screen(around(icon_centre(f), 24, 24, 24, 24)));
  }
  check_picture("icon-states.png", testing::side_by_side(parts));
}

TEST(FeedbackScreenshots, BalloonForABadScan) {
  agent_settings::product_flags_t flags;
  flags.show_complex_feedback = true;
  feedback_fixture_t f(flags);
  f.settings->values[u"@lavatar_position::FFFrame"] = u"Q:0:60:40";
  f.create();
  paint_as_page(f);
  f.messages.trained = true;
  f.show(u"bank.example", vocabulary::feedback_mode::trained);
  f.icon->on_finger_activity(0x0507, 0);
  pump(400);
  ASSERT_TRUE(f.icon->icon()->balloon().shown());
  check_picture("balloon.png", testing::capture_screen(around(icon_centre(f), 60, 90, 300, 90)));
}

// The menu is real and modal: a thread timer takes the picture from inside its loop and ends it.
picture_t g_menu_shot;
RECT g_menu_crop;

void CALLBACK take_menu_shot(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  g_menu_shot = testing::capture_screen(g_menu_crop);
  ::EndMenu();
}

TEST(FeedbackScreenshots, OpenedMenu) {
  feedback_fixture_t f;
  f.settings->values[u"@lavatar_position::FFFrame"] = u"Q:0:60:40";
  f.messages.state_word = 0x37;  // trained, fingers, personal mode
  f.messages.trained = true;
  f.create();
  paint_as_page(f);
  f.show(u"bank.example", vocabulary::feedback_mode::trained);
  pump(100);
  bool tracked = false;
  feedback_config_t config;
  f.icon.reset();
  config.settings = f.settings;
  config.resources = f.branding.get();
  config.message_window = reinterpret_cast<std::uintptr_t>(f.messages.get());
  config.track_menu = [&](HMENU popup, POINT at, HWND owner) {
    tracked = true;
    g_menu_crop = {at.x - 40, at.y - 40, at.x + 260, at.y + 150};
    ::SetTimer(nullptr, 0, 400, &take_menu_shot);
    return static_cast<UINT>(::TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr));
  };
  f.icon = std::make_unique<fficon_t>(config);
  f.create();
  f.show(u"bank.example", vocabulary::feedback_mode::trained);
  pump(100);
  ::SendMessageW(f.icon->icon_window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(16, 16));
  ::SendMessageW(f.icon->icon_window(), WM_RBUTTONUP, 0, MAKELPARAM(16, 16));
  ASSERT_TRUE(tracked);
  ASSERT_GT(g_menu_shot.width, 0);
  check_picture("menu.png", g_menu_shot);
}

}  // namespace
}  // namespace feedback
