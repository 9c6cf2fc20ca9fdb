// Browser-window discovery on real windows of this thread.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

#include "include_extension/windows/BrowserWindows_win32.h"
#include "include_extension/windows/window_enumeration_win32.h"
#include "tracecore/test_sink.h"
#include "platform/win32_raii.h"
#include "include_extension/windows/test_windows.h"

namespace qvext::windows {

namespace {


using qvtest::make_window;
using qvtest::unique_window;

// What a visitor throws stays inside the system's callback: it is traced, and the enumeration
// stops there instead of unwinding through the system's frames.
TEST(WindowEnumeration, AThrowingVisitorStopsTheEnumeration) {
  // The host is a plain top-level window, so its three children are the only windows
  // for_descendants can visit, and the visit count shows where the enumeration stopped.
  unique_window host = make_window(L"PlainHost", WS_OVERLAPPED);
  unique_window a = make_window(L"PlainChild", WS_CHILD, host.get());
  unique_window b = make_window(L"PlainChild", WS_CHILD, host.get());
  unique_window c = make_window(L"PlainChild", WS_CHILD, host.get());
  struct row_t {
    const char* what;
    int throw_at;  // 0: never
    const char* traced;
    // How often the visitor runs before the enumeration ends; when a row throws, this equals
    // throw_at, because the throwing call is counted first.
    int visits;
  } rows[] = {
      {"an allocation failure on the first window", 1, "std: std::bad_alloc", 1},
      {"a runtime error on the second window", 2, "std: broken", 2},
      {"nothing thrown: every child is visited", 0, nullptr, 3},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    tracecore::testing::capture_t trace(0);
    int visits = 0;
    // The visitor returns true to go on, so only a throw can end the walk early, and
    // EXPECT_NO_THROW checks that neither exception leaves for_descendants.
    EXPECT_NO_THROW(for_descendants(host.get(), [&](HWND) {
      ++visits;
      if (visits == r.throw_at) {
        // Row 1 throws std::bad_alloc and row 2 std::runtime_error, so two different exception
        // types reach the trace.
        if (r.throw_at == 1) throw std::bad_alloc();
        throw std::runtime_error("broken");
      }
      return true;
    }));
    EXPECT_EQ(visits, r.visits);
    if (r.traced) {
      EXPECT_TRUE(trace.contains(r.traced)) << trace.dump();
    }
  }
  // The same rule for the thread's top-level windows: the host exists, so the first visit happens,
  // and its throw must leave the count at one.
  int visits = 0;
  EXPECT_NO_THROW(for_thread_windows([&](HWND) -> bool {
    ++visits;
    throw std::bad_alloc();
  }));
  EXPECT_EQ(visits, 1);
}

TEST(ClassTests, ByClassAndStyle) {
  unique_window host = make_window(L"PlainHost", WS_OVERLAPPED);
  struct row {
    const wchar_t* cls;
    bool child;
    bool top, frame, content;
    const wchar_t* kind;
  };
  const row rows[] = {
      {L"MozillaUIWindowClass", false, false, true, false, L"FFFrame"},
      {L"MozillaWindowClass", false, true, true, false, L"FFFrame"},
      {L"MozillaWindowClass", true, false, false, false, L""},
      {L"MozillaContentWindowClass", true, false, false, true, L""},
      {L"IEFrame", false, false, false, false, L"IEFrame"},
      {L"Notepad", false, false, false, false, L""},
  };
  for (const row& r : rows) {
    // Child rows get the host as parent because a WS_CHILD window cannot be created without one.
    unique_window w = make_window(r.cls, r.child ? WS_CHILD : WS_OVERLAPPED, r.child ? host.get() : nullptr);
    ASSERT_TRUE(w) << "window " << r.cls;
    // The wide class name is narrowed one character at a time, which keeps these ASCII names
    // readable in the trace.
    SCOPED_TRACE(std::string(r.cls, r.cls + wcslen(r.cls)) + (r.child ? " (child)" : ""));
    // Per the table, only a top-level MozillaWindowClass is a top window, both top-level Mozilla
    // classes are frames, that class as a child counts as nothing, and only the child content
    // class counts as content.
    EXPECT_EQ(isMozillaTopWindow(w.get()), r.top);
    EXPECT_EQ(isMozillaFrame(w.get()), r.frame);
    EXPECT_EQ(isMozillaContent(w.get()), r.content);
    // frameKind gives FFFrame for the two Mozilla frame classes, IEFrame for its own class, and an
    // empty string otherwise, null included.
    EXPECT_EQ(frameKind(w.get()), r.kind);
  }
  EXPECT_FALSE(isMozillaFrame(nullptr));
  EXPECT_EQ(frameKind(nullptr), L"");
}

TEST(ClassTests, IEFrameByChildAndTabWindowByInstalledVersion) {
  unique_window outer = make_window(L"OuterShell", WS_OVERLAPPED);
  (void)make_window(L"Intermediate", WS_CHILD, outer.get()).release();  // destroyed with its parent
  // A direct child of another class does not make the outer window a frame.
  EXPECT_FALSE(isIEFrame(outer.get(), 8));
  (void)make_window(L"IEFrame", WS_CHILD, outer.get()).release();  // destroyed with its parent
  EXPECT_TRUE(isIEFrame(outer.get(), 8));  // any direct child of class "IEFrame"

  // A top-level TabWindowClass window counts only when version 8 is passed; 7 and 6 both give
  // false.
  unique_window tab = make_window(L"TabWindowClass", WS_OVERLAPPED);
  EXPECT_TRUE(isIEFrame(tab.get(), 8));
  EXPECT_FALSE(isIEFrame(tab.get(), 7));
  EXPECT_FALSE(isIEFrame(tab.get(), 6));  // what an unreadable version counts as
}

TEST(ClassTests, InToolbarWalksUpWhileChild) {
  unique_window top = make_window(L"IEFrame", WS_OVERLAPPED);
  // Released handles are destroyed with top, so they stay valid only while top lives.
  HWND rebar = make_window(L"ReBarWindow32", WS_CHILD, top.get()).release();
  HWND band = make_window(L"Band", WS_CHILD, rebar).release();
  HWND button = make_window(L"Button", WS_CHILD, band).release();
  // The walk follows parents while a window is WS_CHILD, so button reaches ReBarWindow32 two
  // levels up and rebar matches itself; the top-level IEFrame does not.
  EXPECT_TRUE(isInToolbar(button));
  EXPECT_TRUE(isInToolbar(rebar));
  EXPECT_FALSE(isInToolbar(top.get()));

  unique_window basebar = make_window(L"BaseBar", WS_OVERLAPPED);
  HWND in_basebar = make_window(L"Pane", WS_CHILD, basebar.get()).release();
  EXPECT_TRUE(isInToolbar(in_basebar));

  // An owned popup ends the walk: its owner is not its parent.
  unique_window popup = make_window(L"Pane", WS_POPUP, rebar);
  EXPECT_FALSE(isInToolbar(popup.get()));
}

TEST(IEVersion, ParseAndRegistryRule) {
  struct row {
    const wchar_t* text;
    int version;
  };
  // The leading number before the first dot is taken, so "7." gives 7; an empty string, or one not
  // starting with a digit, gives 0.
  for (const row& r : {row{L"8.0.6001.18702", 8}, row{L"11", 11}, row{L"9.11.19041.0", 9}, row{L"7.", 7},
                       row{L"", 0}, row{L"x.1", 0}})
    EXPECT_EQ(parse_ie_version(r.text), r.version);

  // The scratch key is deleted first, so a key left by an earlier test run cannot decide the
  // no-key case.
  const wchar_t* key_path = L"Software\\QvTests\\BrowserWindowsIE";
  ::RegDeleteTreeW(HKEY_CURRENT_USER, key_path);
  // read_ie_version falls back to 6 when the key is missing, when the Version value is missing,
  // and when the value is too long.
  EXPECT_EQ(read_ie_version(HKEY_CURRENT_USER, key_path), 6);  // no key
  platform::win32::unique_hkey key;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key_path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(read_ie_version(HKEY_CURRENT_USER, key_path), 6);  // no value
  // sizeof counts the terminating NUL: 15 two-byte characters, 30 bytes.
  const wchar_t version[] = L"8.0.6001.18702";
  ::RegSetValueExW(key.get(), L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version);
  EXPECT_EQ(read_ie_version(HKEY_CURRENT_USER, key_path), 8);
  // Longer than the 50 bytes the rule reads: unreadable.
  const wchar_t too_long[] = L"10.0.00000000000000000000000000000000000000000000000";
  ::RegSetValueExW(key.get(), L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(too_long), sizeof too_long);
  EXPECT_EQ(read_ie_version(HKEY_CURRENT_USER, key_path), 6);
  // The handle is closed before the whole Software\QvTests subtree is deleted.
  key.reset();
  ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QvTests");
}

TEST(FindTopLevel, FirstBrowserWindowOfThisThreadInZOrder) {
  EXPECT_EQ(findTopLevel(), nullptr);
  unique_window other = make_window(L"Notepad", WS_OVERLAPPED | WS_VISIBLE);
  unique_window a = make_window(L"MozillaUIWindowClass", WS_OVERLAPPED | WS_VISIBLE);
  unique_window b = make_window(L"MozillaUIWindowClass", WS_OVERLAPPED | WS_VISIBLE);
  ::SetWindowPos(a.get(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(findTopLevel(), a.get());
  ::SetWindowPos(b.get(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(findTopLevel(), b.get());
}

TEST(FindTopLevel, ClassInAnyLetterCaseButOnlyThisThread) {
  // Class names are case-insensitive within a process: the first registration fixes the
  // spelling, so this case registers the lower-case one before anything else does.
  unique_window lower = make_window(L"mozillauiwindowclass", WS_OVERLAPPED);
  // If the mixed-case spelling was registered first in this process, the class keeps that spelling
  // and this case cannot test lower case.
  ASSERT_EQ(class_name(lower.get()), L"mozillauiwindowclass") << "run this case in a process of its own";
  EXPECT_FALSE(isMozillaFrame(lower.get()));  // the class tests compare exactly
  EXPECT_EQ(findTopLevel(), lower.get());     // the search does not
  lower.reset();

  // A browser window of another thread is not ours.
  HWND foreign = nullptr;
  // Manual-reset events, unsignalled at first: made says the window exists, and done keeps the
  // other thread, and its window, alive until the check is over.
  platform::win32::unique_handle made(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  platform::win32::unique_handle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread other([&] {
    unique_window w = make_window(L"MozillaUIWindowClass", WS_OVERLAPPED);
    // foreign is written before made is set and read only after the wait, so the event orders the
    // two threads' accesses.
    foreign = w.get();
    ::SetEvent(made.get());
    ::WaitForSingleObject(done.get(), 10000);
  });
  ::WaitForSingleObject(made.get(), 10000);
  EXPECT_TRUE(::IsWindow(foreign));
  // The window is alive, yet the search covers only this thread's windows.
  EXPECT_EQ(findTopLevel(), nullptr);
  ::SetEvent(done.get());
  other.join();
}

TEST(FindBrowserContent, FirstContentWindowDecides) {
  qvtest::browser_window_t visible(true);
  EXPECT_EQ(findBrowserContent(visible.top.get()), visible.content);

  // A background tab first: hidden, so nothing, even though a visible one follows.
  qvtest::browser_window_t hidden_first(false);
  // A second content window, visible, but later among the children than the hidden one.
  HWND second = make_window(L"MozillaContentWindowClass", WS_CHILD | WS_VISIBLE, hidden_first.top.get()).release();
  EXPECT_TRUE(::IsWindowVisible(second));
  EXPECT_EQ(findBrowserContent(hidden_first.top.get()), nullptr);

  // Deeper descendants and any letter case count.
  unique_window top = make_window(L"MozillaUIWindowClass", WS_OVERLAPPED | WS_VISIBLE);
  // The content window lies under an intermediate child and is spelled in lower case.
  HWND box = make_window(L"Box", WS_CHILD | WS_VISIBLE, top.get()).release();
  HWND deep = make_window(L"mozillacontentwindowclass", WS_CHILD | WS_VISIBLE, box).release();
  EXPECT_EQ(findBrowserContent(top.get()), deep);
  EXPECT_EQ(findBrowserContent(nullptr), nullptr);
}

TEST(FindPopupAuth, RealOwnedModalDialog) {
  qvtest::browser_window_t browser;
  qvtest::browser_window_t other_browser;
  HWND found = nullptr, found_for_other = nullptr, dialog = nullptr;
  // These calls run inside the dialog's message loop while it is up; the dialog is owned by
  // browser.top only.
  qvtest::with_modal_prompt(browser.top.get(), [&](HWND d) {
    dialog = d;
    found = findPopupAuth(browser.top.get());
    found_for_other = findPopupAuth(other_browser.top.get());
  });
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(found, dialog);
  EXPECT_EQ(found_for_other, nullptr);  // a modal dialog owned by another window is not its prompt
  EXPECT_EQ(findPopupAuth(browser.top.get()), nullptr);  // gone with the dialog
}

TEST(FindPopupAuth, StyleAndOwnerRules) {
  qvtest::browser_window_t browser;
  {
    // Each of these lacks one thing a prompt has, the extended modal-frame style, an owner, or
    // WS_CAPTION, so none is found; the braces destroy them before the real prompt is made.
    unique_window no_ex_style = qvtest::make_prompt(browser.top.get(), false);
    unique_window not_owned = make_window(L"MozillaDialogClass", WS_POPUP | WS_CAPTION | DS_MODALFRAME, nullptr,
                                          WS_EX_DLGMODALFRAME);
    unique_window no_caption =
        make_window(L"MozillaDialogClass", WS_POPUP | DS_MODALFRAME, browser.top.get(), WS_EX_DLGMODALFRAME);
    EXPECT_EQ(findPopupAuth(browser.top.get()), nullptr);
  }
  unique_window prompt = qvtest::make_prompt(browser.top.get());
  EXPECT_EQ(findPopupAuth(browser.top.get()), prompt.get());
  EXPECT_EQ(findPopupAuth(nullptr), nullptr);
}

TEST(FindHighlightWindow, InsidePromptElseInsideContent) {
  qvtest::browser_window_t browser;
  // Without a prompt, the view inside the visible content window is chosen; with one, the prompt's
  // first child wins.
  EXPECT_EQ(findHighlightWindow(browser.top.get()), browser.view);
  {
    unique_window prompt = qvtest::make_prompt(browser.top.get());
    EXPECT_EQ(findHighlightWindow(browser.top.get()), ::GetWindow(prompt.get(), GW_CHILD));
  }
  qvtest::browser_window_t background(false);
  // Hidden content and no prompt give null.
  EXPECT_EQ(findHighlightWindow(background.top.get()), nullptr);
}

TEST(FindContentWindow, PerFrameKind) {
  // This browser's top window is its own content window.
  unique_window moz_top = make_window(L"MozillaWindowClass", WS_OVERLAPPED);
  EXPECT_EQ(findContentWindow(moz_top.get()), moz_top.get());

  // A browser frame: its first content window, visible or not.
  qvtest::browser_window_t hidden(false);
  EXPECT_EQ(findContentWindow(hidden.top.get()), hidden.content);
  unique_window empty_frame = make_window(L"MozillaUIWindowClass", WS_OVERLAPPED);
  // A frame with no content child gives the frame itself.
  EXPECT_EQ(findContentWindow(empty_frame.get()), empty_frame.get());

  // The other family: the visible document window under a document host, not in a toolbar.
  unique_window ie = make_window(L"IEFrame", WS_OVERLAPPED | WS_VISIBLE);
  // Three decoys: a server under a host inside the rebar, hence in a toolbar; a hidden server
  // under a host; and a visible server with no host. Only server qualifies.
  HWND rebar = make_window(L"ReBarWindow32", WS_CHILD | WS_VISIBLE, ie.get()).release();
  HWND bar_host = make_window(L"Shell DocObject View", WS_CHILD | WS_VISIBLE, rebar).release();
  (void)make_window(L"Internet Explorer_Server", WS_CHILD | WS_VISIBLE, bar_host).release();  // destroyed with its parent
  HWND hidden_host = make_window(L"Shell DocObject View", WS_CHILD | WS_VISIBLE, ie.get()).release();
  (void)make_window(L"Internet Explorer_Server", WS_CHILD, hidden_host).release();  // destroyed with its parent
  HWND loose = make_window(L"Internet Explorer_Server", WS_CHILD | WS_VISIBLE, ie.get()).release();
  HWND host = make_window(L"Shell DocObject View", WS_CHILD | WS_VISIBLE, ie.get()).release();
  HWND server = make_window(L"Internet Explorer_Server", WS_CHILD | WS_VISIBLE, host).release();
  // The loose server is created before the real one, so this checks that creation order alone does
  // not pick it.
  EXPECT_NE(findContentWindow(ie.get()), loose);
  EXPECT_EQ(findContentWindow(ie.get()), server);

  unique_window other = make_window(L"Notepad", WS_OVERLAPPED);
  EXPECT_EQ(findContentWindow(other.get()), other.get());
}

}  // namespace

}  // namespace qvext::windows
