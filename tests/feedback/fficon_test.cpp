// The feedback display on real windows: creation, show and hide with the browser window's
// activation, the saved place, drawing states, finger reports, balloons, clicks and the menu.
#include <gtest/gtest.h>

#include <stdexcept>

#include "feedback/branding_resources_win32.h"
#include "feedback/feedback_test_windows.h"
#include "feedback/menu_shaping.h"
#include "tracecore/test_sink.h"

namespace feedback {
namespace {

using testing::feedback_fixture_t;
using testing::pump;

// GetClassNameW stops at 63 characters plus the terminator, and the zeroed buffer yields an empty
// name if the call fails.
std::wstring class_of(HWND w) {
  wchar_t name[64] = {};
  ::GetClassNameW(w, name, 64);
  return name;
}

// A config with no resources gives create no image to load. It must throw, trace the same text and
// leave no icon window behind.
TEST(FeedbackDisplay, AMissingImageFailsCreation) {
  tracecore::testing::capture_t trace;
  qvtest::browser_window_t browser;
  fficon_t icon(feedback_config_t{});
  try {
    icon.create(reinterpret_cast<std::uintptr_t>(browser.top.get()), 0, nullptr);
    // This line is reached only when create returns normally.
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "feedback image is missing");
  }
  EXPECT_TRUE(trace.contains("feedback image is missing")) << trace.dump();
  EXPECT_EQ(icon.icon_window(), nullptr);
}

// A created display is a hidden, unowned tool popup with a fixed class and title, tagged with its
// object and aligned to the browser's content child. destroy removes both the window and that tag.
TEST(FeedbackDisplay, CreatesAHiddenLayeredIconWindow) {
  tracecore::testing::capture_t trace;
  feedback_fixture_t f;
  f.create();
  HWND w = f.icon->icon_window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(class_of(w), L"QV_LocalAvatarClass");
  wchar_t title[32] = {};
  ::GetWindowTextW(w, title, 32);
  EXPECT_STREQ(title, L"QV_LocalAvatar");
  EXPECT_TRUE(::GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(::GetWindowLongW(w, GWL_STYLE) & WS_POPUP);
  EXPECT_EQ(::GetParent(w), nullptr);
  // The window's property holds the same object that icon() returns, which the foreign-message
  // test below checks again.
  EXPECT_EQ(::GetPropW(w, L"QVMAX_This"), f.icon->icon());
  EXPECT_FALSE(f.icon_visible()) << "nothing is shown before a page asks for it";
  // The display aligns to the content child, not to the top-level window it was given, and tags
  // that child with the top-level window.
  EXPECT_EQ(f.icon->align_window(), f.browser.content);
  EXPECT_EQ(::GetPropW(f.browser.content, L"QVMAX_AlignWindow"), f.browser.top.get());
  EXPECT_EQ(f.icon->position(), (avatar_position_t{0, 0, 33})) << "no saved place: the default";
  EXPECT_TRUE(trace.has('<', "fficon::createwindow")) << trace.dump();
  // Clicks on the icon must not take activation away from the browser window.
  EXPECT_EQ(::SendMessageW(w, WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
  f.icon->destroy();
  // destroy removes the window at once and also clears the tag on the content child.
  EXPECT_FALSE(::IsWindow(w));
  EXPECT_EQ(::GetPropW(f.browser.content, L"QVMAX_AlignWindow"), nullptr);
  EXPECT_TRUE(trace.has('<', "fficon::destroy_window")) << trace.dump();
}

// The steps share one display and run in order, so each expectation depends on the state the
// earlier steps left. Once hide has run, activation and moves keep the icon hidden until the next
// show.
TEST(FeedbackDisplay, ShowsWithTheActiveBrowserWindowAndHidesOtherwise) {
  feedback_fixture_t f;
  f.create();
  // Builds wParam as WM_ACTIVATE carries it, with the state in the low word and the minimised flag
  // in the high word; lParam holds the other window.
  const auto activate = [&](WORD state, WORD minimized, HWND other = nullptr) {
    f.icon->on_browser_message(WM_ACTIVATE, MAKEWPARAM(state, minimized), reinterpret_cast<LPARAM>(other));
  };
  struct step_t {
    const char* what;
    std::function<void()> act;
    bool visible;
  } steps[] = {
      {.what = "a trained page is shown", .act = [&] { f.show(u"bank.example", vocabulary::feedback_mode::trained); }, .visible = true},
      {.what = "minimised: hidden whatever the activation state",
       .act = [&] { activate(WA_ACTIVE, 1); },
       .visible = false},
      {.what = "activated again", .act = [&] { activate(WA_ACTIVE, 0); }, .visible = true},
      {.what = "deactivated in favour of another window",
       .act = [&] { activate(WA_INACTIVE, 0, ::GetDesktopWindow()); },
       .visible = false},
      {.what = "clicked active", .act = [&] { activate(WA_CLICKACTIVE, 0); }, .visible = true},
      {.what = "a show message changes nothing",
       .act = [&] { f.icon->on_browser_message(WM_SHOWWINDOW, 0, 0); },
       .visible = true},
      {.what = "the page no longer wants the icon", .act = [&] { f.icon->hide(); }, .visible = false},
      {.what = "activation does not bring back an icon the page does not want",
       .act = [&] { activate(WA_ACTIVE, 0); },
       .visible = false},
      {.what = "a moved window does not either",
       .act = [&] { f.icon->on_browser_message(WM_WINDOWPOSCHANGED, 0, 0); },
       .visible = false},
      {.what = "a password-change screen is shown", .act = [&] { f.show(u"bank.example", vocabulary::feedback_mode::password_change); }, .visible = true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(f.icon_visible(), s.visible);
  }
}

// Visibility needs the browser window in the foreground. A show made while another window is in
// front leaves the icon hidden. The icon comes back when activation or a position change finds the
// browser in front and visible again.
TEST(FeedbackDisplay, AnInactiveOrHiddenBrowserWindowShowsNoIcon) {
  feedback_fixture_t f;
  f.create();
  qvtest::unique_window other = qvtest::make_window(L"OtherApp", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ::SetForegroundWindow(other.get());
  pump(20);
  // The check fails while the other application is in front, even before any show.
  EXPECT_FALSE(f.icon->visibility_check());
  f.show(u"bank.example", vocabulary::feedback_mode::trained);
  EXPECT_FALSE(f.icon_visible()) << "the browser window is not the foreground window";
  ::SetForegroundWindow(f.browser.top.get());
  pump(20);
  f.show(u"bank.example", vocabulary::feedback_mode::trained);
  ASSERT_TRUE(f.icon_visible());
  ::SetForegroundWindow(other.get());
  pump(20);
  f.show(u"other.example", vocabulary::feedback_mode::trained);
  EXPECT_FALSE(f.icon_visible()) << "a page shown while another window is in front hides the icon";
  ::SetForegroundWindow(f.browser.top.get());
  pump(20);
  ASSERT_TRUE(f.icon->visibility_check());
  // wParam WA_ACTIVE with a zero high word means active and not minimised.
  f.icon->on_browser_message(WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_TRUE(f.icon_visible());
  ::ShowWindow(f.browser.top.get(), SW_HIDE);
  // Hiding the browser window does not notify the display by itself, so the test forwards the
  // change by hand.
  f.icon->on_browser_message(WM_WINDOWPOSCHANGED, 0, 0);
  EXPECT_FALSE(f.icon_visible()) << "a hidden browser window hides the icon when it changes";
  ::ShowWindow(f.browser.top.get(), SW_SHOWNA);
  ::SetForegroundWindow(f.browser.top.get());
  pump(20);
  f.icon->on_browser_message(WM_WINDOWPOSCHANGED, 0, 0);
  EXPECT_TRUE(f.icon_visible()) << "and it comes back with the window";
}

// A target marked with "QVMAX_WinID" 274 shows only while it is the first child of its parent.
TEST(FeedbackDisplay, AMarkedTargetMustBeItsParentsFirstChild) {
  // A second display is built on the fixture's branding and attached to the content child itself.
  // It gets no message window or callback, since only visibility_check is used.
  feedback_fixture_t f;
  fficon_t icon(feedback_config_t{.resources = f.branding.get()});
  icon.create(reinterpret_cast<std::uintptr_t>(f.browser.content), 0, nullptr);
  ASSERT_TRUE(icon.visibility_check()) << "a visible child of the foreground window";
  ::SetPropW(f.browser.content, L"QVMAX_WinID", reinterpret_cast<HANDLE>(274));
  ::SetWindowPos(f.browser.content, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Raised to the top of its siblings, the marked content child is its parent's first child.
  EXPECT_TRUE(icon.visibility_check()) << "first child";
  // A visible sibling created later and raised above it takes the first place, so the marked child
  // no longer passes.
  qvtest::unique_window sibling = qvtest::make_window(L"SiblingTab", WS_CHILD | WS_VISIBLE, f.browser.top.get());
  ::SetWindowPos(sibling.get(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_FALSE(icon.visibility_check()) << "another tab is in front";
  ::RemovePropW(f.browser.content, L"QVMAX_WinID");
  EXPECT_TRUE(icon.visibility_check()) << "without the mark the order does not matter";
}

// Each row uses a fresh fixture, so settings start empty. A setting under the key wins, the
// manifest location applies when none exists, and an unparsable setting gives the default. A place
// beyond the screen is kept as read, but the window is clamped onto the screen.
TEST(FeedbackDisplay, SavedPlaceIsReadPerKeyAndClampedToTheScreen) {
  // This is the virtual screen's right edge: its width plus its left coordinate, which is negative
  // when a monitor lies left of the primary one.
  const int screen_w = ::GetSystemMetrics(SM_CXVIRTUALSCREEN) + ::GetSystemMetrics(SM_XVIRTUALSCREEN);
  struct row_t {
    const char* what;
    const char16_t* key;        // setting written before the show
    const char16_t* value;
    std::string icon_key = {};  // the page's manifest option
    std::string icon_location = {};
    avatar_position_t position;
  } rows[] = {
      {.what = "no setting: the default", .key = nullptr, .value = nullptr, .position = {0, 0, 33}},
      {.what = "the frame class key", .key = u"@lavatar_position::FFFrame", .value = u"Q:3:-20:-30",
       .position = {3, -20, -30}},
      {.what = "the page's icon key", .key = u"@lavatar_position::bank", .value = u"Q:1:-10:50", .icon_key = "bank",
       .position = {1, -10, 50}},
      {.what = "the manifest's location when the setting is absent", .key = nullptr, .value = nullptr,
       .icon_key = "shop", .icon_location = "Q:2:40:-40", .position = {2, 40, -40}},
      {.what = "corner 5 falls back to the default", .key = u"@lavatar_position::FFFrame", .value = u"Q:5:1:1",
       .position = {0, 0, 33}},
      {.what = "a place far off the right edge", .key = u"@lavatar_position::FFFrame", .value = u"Q:1:9000:40",
       .position = {1, 9000, 40}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    feedback_fixture_t f;
    if (r.key) f.settings->values[r.key] = r.value;
    // With an empty icon key, the frame class key applies.
    f.options = {r.icon_key, r.icon_location};
    f.create();
    f.show(u"bank.example", vocabulary::feedback_mode::trained);
    ASSERT_TRUE(f.icon_visible());
    EXPECT_EQ(f.icon->position(), r.position);
    const RECT icon = f.icon_rect();
    const RECT client = f.content_on_screen();
    EXPECT_EQ(icon.right - icon.left, 32);
    EXPECT_GE(icon.left, 1);
    EXPECT_LE(icon.right, screen_w - 1) << "kept on the screen";
    // Only unclamped places can be checked against corner plus offset. The 9000 row is skipped
    // because clamping moves the window but not the stored position.
    if (r.position.dx < 1000) {
      const point_t corner = corner_point({client.left, client.top, client.right, client.bottom}, r.position.corner);
      // Integer halving is exact for the even 32-pixel width, so the centre equals corner plus
      // offset.
      EXPECT_EQ((icon.left + icon.right) / 2, corner.x + r.position.dx);
      EXPECT_EQ((icon.top + icon.bottom) / 2, corner.y + r.position.dy);
    }
  }
}

// The drag is saved when the icon receives the save request. The key comes from the page's icon
// key and the value from the quarter the centre lies in.
TEST(FeedbackDisplay, ADragIsSavedUnderThePagesKey) {
  feedback_fixture_t f;
  f.options = {"bank", ""};
  f.create();
  f.show(u"bank.example", vocabulary::feedback_mode::trained);
  ASSERT_TRUE(f.icon_visible());
  const RECT client = f.content_on_screen();
  // Dropped right of and below the content's centre, 30 pixels in from the bottom-right corner.
  ::SetWindowPos(f.icon->icon_window(), nullptr, client.right - 46, client.bottom - 46, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::SendMessageW(f.icon->icon_window(), menu_request_message(), 0, request_save_position);
  // Each save request makes one write. The 32-pixel icon placed at right-46, bottom-46 has its
  // centre at right-30, bottom-30, which gives corner 3 with offset (-30, -30).
  ASSERT_EQ(f.settings->writes.size(), 1u);
  EXPECT_EQ(f.settings->writes[0].first, u"@lavatar_position::bank");
  EXPECT_EQ(f.settings->writes[0].second, u"Q:3:-30:-30");
  // The browser window moves: the icon follows its corner.
  ::SetWindowPos(f.browser.top.get(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The move is reported by hand, and the display then places the icon from the saved offset
  // against the content's new rect.
  f.icon->on_browser_message(WM_WINDOWPOSCHANGED, 0, 0);
  const RECT moved = f.content_on_screen();
  const RECT icon = f.icon_rect();
  EXPECT_EQ((icon.left + icon.right) / 2, moved.right - 30);
  EXPECT_EQ((icon.top + icon.bottom) / 2, moved.bottom - 30);
}

// The steps share one display, so each frame follows from the ones before. Finger reports change
// the picture within the current group, and a new show picks the group from the trained answer and
// the mode. The finger timer sends the picture back to rest within that group.
TEST(FeedbackDisplay, DrawsTheFrameOfThePageAndSensorState) {
  feedback_fixture_t f;
  // The message window answers that the page is trained, so the first show draws from the trained
  // group.
  f.messages.trained = true;
  f.create();
  EXPECT_EQ(f.icon->icon()->drawn_frame(), 7) << "created: inactive, not yet known as trained";
  struct step_t {
    const char* what;
    std::function<void()> act;
    int frame;
  } steps[] = {
      {.what = "a trained page, active at rest", .act = [&] { f.show(u"bank.example", vocabulary::feedback_mode::trained); }, .frame = 6},
      {.what = "processing", .act = [&] { f.icon->on_finger_activity(0x0200, 0); }, .frame = 5},
      {.what = "a good result", .act = [&] { f.icon->on_finger_activity(0x0300, 0); }, .frame = 4},
      {.what = "a bad result", .act = [&] { f.icon->on_finger_activity(0x0400, 0); }, .frame = 3},
      {.what = "untrained page: the second group",
       .act = [&] {
         // Each show asks the message window again, so changing its answer first moves the picture
         // to the untrained group.
         f.messages.trained = false;
         f.show(u"bank.example", vocabulary::feedback_mode::trained);
       },
       .frame = 10},
      {.what = "password-change screen: the third group", .act = [&] { f.show(u"bank.example", vocabulary::feedback_mode::password_change); },
       .frame = 17},
      {.what = "the finger timer returns the picture to rest",
       .act = [&] { ::SendMessageW(f.icon->icon_window(), WM_TIMER, timer_finger_anim, 0); },
       .frame = 20},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(f.icon->icon()->drawn_frame(), s.frame);
  }
}

// With complex feedback on, a bad-quality report shows a balloon only for some qualities. Quality
// 1 runs just the finger animation, while 7 shows string 40126 and starts a one-shot hide timer.
TEST(FeedbackDisplay, BadQualityBalloonsAndTheirTimers) {
  agent_settings::product_flags_t flags;
  flags.show_complex_feedback = true;
  tracecore::testing::capture_t trace;
  feedback_fixture_t f(flags);
  f.create();
  f.show(u"bank.example", vocabulary::feedback_mode::trained);
  icon_window_t& icon = *f.icon->icon();
  // The low byte is the scan quality, as the trace for 0x0507 reports scanquality = 7.
  f.icon->on_finger_activity(0x0501, 0);
  EXPECT_FALSE(icon.balloon().shown()) << "quality 1 shows no balloon";
  EXPECT_TRUE(icon.timer_running(timer_finger_anim));
  EXPECT_FALSE(icon.timer_running(timer_hide_balloon));
  f.icon->on_finger_activity(0x0507, 0);
  EXPECT_TRUE(icon.balloon().shown());
  EXPECT_EQ(icon.balloon().text(), load_text(f.branding.get(), 40126));
  EXPECT_TRUE(icon.timer_running(timer_hide_balloon));
  EXPECT_TRUE(trace.contains("TrackPosition: x=")) << trace.dump();
  EXPECT_TRUE(trace.contains("finger animation: sensorstate: badQuality, scanquality = 7")) << trace.dump();
  ::SendMessageW(icon.window(), WM_TIMER, timer_hide_balloon, 0);
  EXPECT_FALSE(icon.balloon().shown()) << "hidden when its timer runs out";
  EXPECT_FALSE(icon.timer_running(timer_hide_balloon)) << "one-shot";
  f.icon->on_finger_activity(0x0504, 0);
  ASSERT_TRUE(icon.balloon().shown());
  // Hiding the display hides its balloon too.
  f.icon->hide();
  EXPECT_FALSE(icon.balloon().shown()) << "hiding the icon hides its balloon";
  // An empty text is refused with false and a trace rather than shown as an empty balloon.
  EXPECT_FALSE(icon.show_balloon_text(L"")) << "no text";
  EXPECT_TRUE(trace.contains("empty balloon text")) << trace.dump();
}

// Real timers run here, with reports at 0 s and 1 s and checks at 2.5 s and 3.5 s. The good result
// still shows 1.5 s after the second report, and rest has come by 2.5 s after it, so each report
// restarts the two-second wait.
TEST(FeedbackDisplay, TheSensorPictureReturnsToRestTwoSecondsAfterTheLastReport) {
  feedback_fixture_t f;
  f.create();
  f.show(u"bank.example", vocabulary::feedback_mode::trained);
  f.icon->on_finger_activity(0x0200, 0);
  pump(1000);
  f.icon->on_finger_activity(0x0300, 0);
  pump(1500);
  EXPECT_EQ(f.icon->icon()->logic().state(), sensor_good_result) << "2.5 s after the first report";
  pump(1000);
  EXPECT_EQ(f.icon->icon()->logic().state(), state_rest) << "3.5 s after the first, 2.5 s after the second";
}

// A single click waits out the double-click interval before opening the menu, so that a
// double-click can take its place. The extra 300 ms leaves room for late timers.
TEST(FeedbackDisplay, ClickOpensTheMenuAfterTheIntervalAndDoubleClickRunsItsCommand) {
  feedback_fixture_t f;
  f.create();
  f.show(u"bank.example", vocabulary::feedback_mode::trained);
  HWND w = f.icon->icon_window();
  // This is the middle of the 32-pixel icon, inside the area where clicks count. A corner point
  // lies on the dragging ring instead.
  const LPARAM middle = MAKELPARAM(16, 16);
  ::SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, middle);
  ::SendMessageW(w, WM_LBUTTONUP, 0, middle);
  EXPECT_TRUE(f.menus_tracked.empty()) << "no menu at once";
  pump(::GetDoubleClickTime() + 300);
  ASSERT_EQ(f.menus_tracked.size(), 1u) << "the menu after the double-click interval";
  // menu_choice is 0, so the tracked menu returns no item.
  EXPECT_TRUE(f.commands.empty()) << "nothing chosen, nothing run";

  ::SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, middle);
  ::SendMessageW(w, WM_LBUTTONUP, 0, middle);
  ::SendMessageW(w, WM_LBUTTONDBLCLK, MK_LBUTTON, middle);
  ::SendMessageW(w, WM_LBUTTONUP, 0, middle);
  // The double-click cancels the menu the first click would have opened, and runs 29011 instead.
  pump(::GetDoubleClickTime() + 300);
  EXPECT_EQ(f.menus_tracked.size(), 1u) << "a double-click opens no menu";
  EXPECT_EQ(f.commands, (std::vector<std::int32_t>{29011}));
}

// Each row sets the state word and the item the tracked menu returns. An extra item runs its own
// id, shaped items run their mapped command numbers, and 0 runs nothing.
TEST(FeedbackDisplay, TheChosenMenuItemRunsItsCommand) {
  struct row_t {
    const char* what;
    std::uint32_t word;
    UINT choice;
    std::vector<std::int32_t> commands;
  } rows[] = {
      {.what = "an extra item runs its own number", .word = 0x33, .choice = 29100, .commands = {29100}},
      {.what = "training a password change", .word = 0x72, .choice = item_train_password_change,
       .commands = {29012}},
      {.what = "a fill-in", .word = 0x37, .choice = item_request_fillin, .commands = {29010}},
      {.what = "a cancelled menu runs nothing", .word = 0x33, .choice = 0, .commands = {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    feedback_fixture_t f;
    f.messages.state_word = r.word;
    f.menu_choice = r.choice;
    f.create();
    // Extra items added after create and before show still top the tracked menu.
    f.icon->icon()->extra_items().push_back({u"Extra", 29100, false});
    f.show(u"bank.example", vocabulary::feedback_mode::trained);
    ::SendMessageW(f.icon->icon_window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(16, 16));
    ::SendMessageW(f.icon->icon_window(), WM_RBUTTONUP, 0, MAKELPARAM(16, 16));
    // A short pump is enough, because the right button opens the menu without waiting out a
    // double-click interval.
    pump(20);
    ASSERT_EQ(f.menus_tracked.size(), 1u);
    EXPECT_EQ(f.menus_tracked[0][0].id, 29100u) << "the extra item on top";
    EXPECT_EQ(f.commands, r.commands);
  }
}

// The command runs while the icon's menu code is on the stack: a command that destroys the
// display (an Uninitialize from a dialog it opens, say) leaves that code on live objects.
TEST(FeedbackDisplay, ACommandThatDestroysTheDisplayLeavesTheMenuCodeOnLiveObjects) {
  // The command destroys the display from inside the menu handling. The test requires the window
  // to be gone afterwards and the display to report no window.
  feedback_fixture_t f;
  f.menu_choice = item_request_fillin;
  f.messages.state_word = 0x37;
  f.create();
  f.show(u"bank.example", vocabulary::feedback_mode::trained);
  HWND w = f.icon->icon_window();
  // The create callback reads on_command each time it runs, so setting it now still takes effect.
  f.on_command = [&](std::int32_t) { f.icon->destroy(); };
  ::SendMessageW(w, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(16, 16));
  // A right-button press alone opens the menu here, and the chosen fill-in then runs and destroys
  // the display.
  pump(20);
  EXPECT_EQ(f.commands, (std::vector<std::int32_t>{29010}));
  EXPECT_FALSE(::IsWindow(w));
  EXPECT_EQ(f.icon->icon_window(), nullptr);
}

// After destroy the display runs no command any more, whatever still holds it.
TEST(FeedbackDisplay, ADestroyedDisplayRunsNoCommand) {
  feedback_fixture_t f;
  f.create();
  f.icon->destroy();
  // run_command is called directly, as anything still holding the display could call it. After
  // destroy it must not reach the callback.
  f.icon->run_command(29010);
  EXPECT_TRUE(f.commands.empty());
}

// WM_CREATE and WM_DESTROY that the display does not run itself change nothing.
TEST(FeedbackDisplay, AForeignDestroyOrCreateOfTheIconWindowChangesNothing) {
  feedback_fixture_t f;
  f.create();
  f.show(u"bank.example", vocabulary::feedback_mode::trained);
  HWND w = f.icon->icon_window();
  void* self = ::GetPropW(w, L"QVMAX_This");
  tracecore::testing::capture_t trace;
  // The message is posted rather than sent through DestroyWindow, so the window stays alive and
  // only its procedure sees a WM_DESTROY it did not start.
  ASSERT_TRUE(::PostMessageW(w, WM_DESTROY, 0, 0));
  // Posted messages need the pump before they are delivered.
  pump(50);
  int other = 0;
  CREATESTRUCTW forged{};
  // The creation parameter points at an unrelated int, not at the display.
  forged.lpCreateParams = &other;
  ::SendMessageW(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&forged));
  EXPECT_TRUE(trace.contains("WM_DESTROY refused: not the component's own destruction")) << trace.dump();
  EXPECT_TRUE(trace.contains("WM_CREATE refused: not the component's own creation")) << trace.dump();
  // The window's tag still names the same object after both refusals.
  EXPECT_EQ(::GetPropW(w, L"QVMAX_This"), self);
  // Still the icon's: a click opens its menu.
  ::SendMessageW(w, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(16, 16));
  pump(20);
  EXPECT_EQ(f.menus_tracked.size(), 1u);
}

// Two conditions are tested. A point on the ring opens no menu, and after deactivation even a
// point in the command area is ignored.
TEST(FeedbackDisplay, TheMenuOpensOnlyFromTheCommandAreaOfAnActiveIcon) {
  feedback_fixture_t f;
  f.create();
  f.show(u"bank.example", vocabulary::feedback_mode::trained);
  ::SendMessageW(f.icon->icon_window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(1, 1));
  ::SendMessageW(f.icon->icon_window(), WM_RBUTTONUP, 0, MAKELPARAM(1, 1));
  // Point (1, 1) lies on the ring at the icon's corner.
  EXPECT_TRUE(f.menus_tracked.empty()) << "the ring is for dragging";
  // lParam 0 names no other window in the deactivation.
  f.icon->on_browser_message(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  ::SendMessageW(f.icon->icon_window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(16, 16));
  EXPECT_TRUE(f.menus_tracked.empty()) << "an inactive icon ignores clicks";
}

// With the message window cleared, the display looks for one by class. The fixture's window class
// name begins with QV_LocalAgent, so it is found.
TEST(FeedbackDisplay, TheMessageWindowIsFoundByClassWhenNotGiven) {
  feedback_fixture_t f;
  f.create();
  f.icon->set_message_window(0);
  // The answer is set before show, so the drawn frame shows whether the trained question reached
  // the window that was found.
  f.messages.trained = true;
  f.show(u"bank.example", vocabulary::feedback_mode::trained);
  EXPECT_EQ(f.icon->icon()->command_window(), f.messages.get());
  EXPECT_EQ(f.icon->icon()->drawn_frame(), 6) << "the page-trained answer came from the window found";
  ::SendMessageW(f.icon->icon_window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(16, 16));
  EXPECT_EQ(f.menus_tracked.size(), 1u);
}

// Two browser windows on one thread, each with its icon and its component's message window: each
// icon asks its own window about its page, and one whose window has gone asks no other.
TEST(FeedbackDisplay, EachIconAsksOnlyItsOwnMessageWindow) {
  // Both fixtures run on this thread with message windows of one class, so a search by class could
  // find either of them.
  feedback_fixture_t first;
  feedback_fixture_t second;
  first.create();
  second.create();
  first.messages.trained = true;
  second.messages.trained = false;
  // Each create binds its icon to the message window it was given.
  EXPECT_EQ(first.icon->icon()->command_window(), first.messages.get());
  EXPECT_EQ(second.icon->icon()->command_window(), second.messages.get());
  ::SetForegroundWindow(first.browser.top.get());
  pump(20);
  first.show(u"bank.example", vocabulary::feedback_mode::trained);
  EXPECT_EQ(first.icon->icon()->drawn_frame(), 6) << "the page-trained answer came from the first window's own";

  tracecore::testing::capture_t trace;
  HWND gone = first.messages.get();
  ::DestroyWindow(gone);
  // Destroying the message window unbinds it at once and traces NOCOMWINFORMENU.
  EXPECT_EQ(first.icon->icon()->command_window(), nullptr);
  EXPECT_TRUE(trace.contains("NOCOMWINFORMENU")) << trace.dump();
  ::SendMessageW(first.icon->icon_window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(16, 16));
  pump(20);
  // The second fixture's window of the same class is still alive, yet no menu opens, so a lost
  // window is not replaced by a search.
  EXPECT_TRUE(first.menus_tracked.empty()) << "no menu from the other window's answers";
}

// Starting from empty settings, a training-prompt show records 2 in the counter and reports the
// prompt consumed. With the counter at 0, nothing is consumed, yet the icon still shows.
TEST(FeedbackDisplay, TheTrainingPromptCounterIsConsumedWhenAnUntrainedPageShows) {
  feedback_fixture_t f;
  f.create();
  f.show(u"bank.example", vocabulary::feedback_mode::training_prompt);
  EXPECT_TRUE(f.icon_visible());
  EXPECT_TRUE(f.icon->prompt_consumed());
  EXPECT_EQ(f.settings->values[u"@balloon_counter::TrainingPrompt"], u"2");
  f.settings->values[u"@balloon_counter::TrainingPrompt"] = u"0";
  f.show(u"bank.example", vocabulary::feedback_mode::training_prompt);
  EXPECT_FALSE(f.icon->prompt_consumed());
  EXPECT_TRUE(f.icon_visible()) << "the icon shows even when the prompt is used up";
}

}  // namespace
}  // namespace feedback
