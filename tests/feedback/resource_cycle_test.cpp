// Every GDI object and window the feedback display makes is released: thousands of show, hide,
// state, balloon and menu cycles leave the process's GDI and USER object counts where they were.
#include <gtest/gtest.h>

#include "feedback/feedback_test_windows.h"
#include "platform/gui_counts_win32.h"

namespace feedback {
namespace {

using platform::win32::gui_counts;
using platform::win32::gui_counts_t;

// The counts see a leak: without this the cycle tests below could not fail.
TEST(FeedbackResources, TheCountsSeeLeakedObjects) {
  // The process's first window and menu bring objects of the system's own with them.
  ::DestroyWindow(::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  ::DestroyMenu(::CreatePopupMenu());
  const gui_counts_t before = gui_counts();
  ASSERT_GT(before.gdi, 0u);
  ASSERT_GT(before.user, 0u);
  HBITMAP bitmap = ::CreateBitmap(4, 4, 1, 32, nullptr);
  HDC dc = ::CreateCompatibleDC(nullptr);
  HMENU menu = ::CreatePopupMenu();
  HWND window = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  const gui_counts_t during = gui_counts();
  EXPECT_EQ(during.gdi, before.gdi + 2);
  EXPECT_GE(during.user, before.user + 2) << "a window may bring an object of the system's with it";
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  ::DestroyMenu(menu);
  ::DestroyWindow(window);
  const gui_counts_t after = gui_counts();
  EXPECT_EQ(after.gdi, before.gdi);
  EXPECT_EQ(after.user, before.user);
}

// Shown and hidden with the page and the browser window's activation, with a balloon and the
// menu built each time.
void show_hide_cycle(testing::feedback_fixture_t& f, int i) {
  f.show(u"bank.example", vocabulary::feedback_mode(i % 3));  // each mode in turn
  f.icon->icon()->show_balloon_text(L"Place your finger on the sensor");
  ::SendMessageW(f.icon->icon_window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(16, 16));
  ::SendMessageW(f.icon->icon_window(), WM_RBUTTONUP, 0, MAKELPARAM(16, 16));
  f.icon->on_browser_message(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  f.icon->on_browser_message(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
  f.icon->hide();
}

// A sensor report drawn, its timers started and run out.
void state_cycle(testing::feedback_fixture_t& f, int i) {
  f.icon->on_finger_activity(static_cast<std::uintptr_t>(((i % 7) << 8) | (i % 9)), 0);
  ::SendMessageW(f.icon->icon_window(), WM_TIMER, timer_hide_balloon, 0);
  ::SendMessageW(f.icon->icon_window(), WM_TIMER, timer_finger_anim, 0);
}

TEST(FeedbackResources, CyclesDoNotGrowTheGdiAndUserObjectCounts) {
  agent_settings::product_flags_t flags;
  flags.show_complex_feedback = true;
  testing::feedback_fixture_t f(flags);
  f.create();
  // The first cycles make what lives as long as the icon: the balloon's window and the class.
  for (int i = 0; i < 10; ++i) {
    show_hide_cycle(f, i);
    state_cycle(f, i);
  }
  testing::pump(50);
  const gui_counts_t before = gui_counts();
  f.show(u"bank.example", vocabulary::feedback_mode::trained);
  for (int i = 0; i < 2000; ++i) state_cycle(f, i);
  for (int i = 0; i < 150; ++i) show_hide_cycle(f, i);
  testing::pump(50);
  const gui_counts_t after = gui_counts();
  EXPECT_LE(after.gdi, before.gdi + 2) << "before " << before.gdi << ", after " << after.gdi;
  EXPECT_LE(after.user, before.user + 2) << "before " << before.user << ", after " << after.user;
  EXPECT_EQ(f.menus_tracked.size(), 160u) << "every show cycle built and tracked the menu";
}

TEST(FeedbackResources, CreateAndDestroyCyclesReleaseTheIconWindow) {
  testing::feedback_fixture_t f;
  f.create();
  f.icon->destroy();
  const gui_counts_t before = gui_counts();
  for (int i = 0; i < 500; ++i) {
    f.create();
    f.show(u"bank.example", vocabulary::feedback_mode::trained);
    f.icon->on_finger_activity(0x0507, 0);
    f.icon->destroy();
  }
  testing::pump(50);
  const gui_counts_t after = gui_counts();
  EXPECT_LE(after.gdi, before.gdi + 2) << "before " << before.gdi << ", after " << after.gdi;
  EXPECT_LE(after.user, before.user + 2) << "before " << before.user << ", after " << after.user;
}

}  // namespace
}  // namespace feedback
