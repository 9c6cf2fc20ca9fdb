/*
 * Drives the real icon settings dialog and checks what dialogs::icon_settings answers. The
 * fixture's run reads the title and the three controls' states on opening, clicks the given
 * controls with BM_CLICK, reads the states again and ends with OK or Cancel. Further tests cover
 * the close box, an exception while the dialog starts and a dialog that cannot be created.
 */
#include "dialogs/icon_settings_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/dialogs_fixture.h"
#include "dialogs/resource_ids.h"

namespace {

// The controls as the driver reads them.
struct shown_t {
  bool show_prompt = false;
  bool not_on_page = false;
  bool not_on_page_enabled = false;
  bool never = false;
  // The defaulted comparison lets whole control states be compared in EXPECT_EQ.
  bool operator==(const shown_t&) const = default;
};

// The states that the values 0, 1 and 2 open with; another value opens as kPrompt.
constexpr shown_t kPrompt{.show_prompt = true, .not_on_page = false, .not_on_page_enabled = true, .never = false};
constexpr shown_t kNotHere{.show_prompt = true, .not_on_page = true, .not_on_page_enabled = true, .never = false};
constexpr shown_t kNever{.show_prompt = false, .not_on_page = false, .not_on_page_enabled = false, .never = true};

// in is the value the dialog opens with, expected the value icon_settings must return, opened and
// before_end the states read on opening and just before the ending click.
struct icon_case_t {
  const char* what;
  std::int32_t in;
  shown_t opened;
  std::vector<int> clicks;  // controls clicked in order
  int end = IDOK;           // IDOK or IDCANCEL
  shown_t before_end;
  std::int32_t expected;
};

class IconSettings : public qvtest::dialogs_test_t {
 protected:
  // checked compares with BST_CHECKED, so only a fully checked box counts; not_on_page_enabled
  // reads that box's window enable state.
  static shown_t read(HWND dialog) {
    return {.show_prompt = qvtest::checked(dialog, QV_IDC_SHOW_PROMPT),
            .not_on_page = qvtest::checked(dialog, QV_IDC_NOT_ON_PAGE),
            .not_on_page_enabled = qvtest::enabled(dialog, QV_IDC_NOT_ON_PAGE),
            .never = qvtest::checked(dialog, QV_IDC_NEVER_PROMPT)};
  }

  // The driver lambda writes seen_title, opened and before_end from its own thread; drive_dialog
  // joins it before returning, so they are complete when the test reads them.
  std::int32_t run(std::int32_t in, const std::vector<int>& clicks, int end) {
    return qvtest::drive_dialog(
        [&] { return dialogs::icon_settings(nullptr, modules, settings, in); },
        [&](HWND dialog) {
          wchar_t title[64] = {};
          ::GetWindowTextW(dialog, title, 64);
          seen_title = title;
          opened = read(dialog);
          // Clicks are sent in order with BM_CLICK, so the dialog handles each as a user's click
          // before the next.
          for (int id : clicks) qvtest::click(dialog, id);
          before_end = read(dialog);
          qvtest::click(dialog, end);
        },
        &report);
  }

  std::wstring seen_title;
  shown_t opened, before_end;
  qvtest::drive_report_t report;
};

// OK answers what the controls show and Cancel answers the opening value even after changes; a
// value outside 0..2, such as 9, opens as the prompt state, so OK answers 0 while Cancel gives 9
// back.
TEST_F(IconSettings, OpensAsTheValueSaysAndAnswersWhatTheUserLeftOrTheValueOnCancel) {
  const icon_case_t kCases[] = {
      {.what = "opened with 2: 909 checked, 908 disabled; OK at once answers 2", .in = 2, .opened = kNever,
       .clicks = {}, .end = IDOK, .before_end = kNever, .expected = 2},
      {.what = "opened with 0, 908 checked, Cancel: 0", .in = 0, .opened = kPrompt,
       .clicks = {QV_IDC_NOT_ON_PAGE}, .end = IDCANCEL, .before_end = kNotHere, .expected = 0},
      {.what = "opened with 0, 908 checked, OK: 1", .in = 0, .opened = kPrompt, .clicks = {QV_IDC_NOT_ON_PAGE},
       .end = IDOK, .before_end = kNotHere, .expected = 1},
      {.what = "opened with 1, 908 cleared, OK: 0, not 1", .in = 1, .opened = kNotHere,
       .clicks = {QV_IDC_NOT_ON_PAGE}, .end = IDOK, .before_end = kPrompt, .expected = 0},
      {.what = "opened with 1, Cancel: 1", .in = 1, .opened = kNotHere, .clicks = {}, .end = IDCANCEL,
       .before_end = kNotHere, .expected = 1},
      {.what = "909 disables 908 and answers 2", .in = 0, .opened = kPrompt, .clicks = {QV_IDC_NEVER_PROMPT},
       .end = IDOK, .before_end = kNever, .expected = 2},
      {.what = "907 after 909 enables 908 again, which is still checked: 1", .in = 0, .opened = kPrompt,
       .clicks = {QV_IDC_NOT_ON_PAGE, QV_IDC_NEVER_PROMPT, QV_IDC_SHOW_PROMPT}, .end = IDOK,
       .before_end = kNotHere, .expected = 1},
      {.what = "907 after opening with 2: 0", .in = 2, .opened = kNever, .clicks = {QV_IDC_SHOW_PROMPT},
       .end = IDOK, .before_end = kPrompt, .expected = 0},
      {.what = "another value shows as 0 and OK answers 0", .in = 9, .opened = kPrompt, .clicks = {}, .end = IDOK,
       .before_end = kPrompt, .expected = 0},
      {.what = "another value comes back on Cancel", .in = 9, .opened = kPrompt, .clicks = {}, .end = IDCANCEL,
       .before_end = kPrompt, .expected = 9},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::int32_t answer = run(c.in, c.clicks, c.end);
    ASSERT_TRUE(report.shown);
    EXPECT_FALSE(report.left_open);
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(before_end, c.before_end);
    EXPECT_EQ(answer, c.expected);
    // The title check confirms the dialog came from the expected template in the program's own
    // resources.
    EXPECT_EQ(seen_title, L"Icon settings");
  }
}

// The never click would answer 2 on OK; closing the window must instead answer the opening 0, as
// Cancel does.
TEST_F(IconSettings, ClosingTheDialogAnswersTheValueItWasOpenedWith) {
  std::int32_t answer = qvtest::drive_dialog(
      [&] { return dialogs::icon_settings(nullptr, modules, settings, 0); },
      [&](HWND dialog) {
        qvtest::click(dialog, QV_IDC_NEVER_PROMPT);
        ::SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
      },
      &report);
  ASSERT_TRUE(report.shown);
  EXPECT_FALSE(report.left_open);
  EXPECT_EQ(answer, 0);
}

// With the settings store failing, the dialog must end by itself and answer the opening 1 although
// the steps click never and OK, and trace the exception, the unhandled-exception record with its
// parameter line and an 'E' record under dialog_iconvisibility, but not the could-not-be-shown
// line.
TEST_F(IconSettings, AnExceptionWhileTheDialogStartsIsTracedAndAnswersTheValue) {
  struct failure_case_t {
    const char* what;
    qvtest::memory_settings_t::failure_t failure;
    const char* first_line;
  };
  const failure_case_t kCases[] = {
      {.what = "a standard exception", .failure = qvtest::memory_settings_t::failure_t::std_exception,
       .first_line = "0x80004005 dlgiconsetting_t::wndproc: settings store is unreadable"},
      {.what = "a COM error", .failure = qvtest::memory_settings_t::failure_t::com_error,
       .first_line = "0x80070005 in dlgiconsetting_t::wndproc()"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    settings.failure = c.failure;
    // Cleared for each row, so each row's records are searched alone.
    trace->clear();
    std::int32_t answer = run(1, {QV_IDC_NEVER_PROMPT}, IDOK);
    EXPECT_EQ(answer, 1);
    EXPECT_FALSE(report.left_open);
    EXPECT_TRUE(trace->contains(c.first_line)) << trace->dump();
    EXPECT_TRUE(trace->contains("dlgiconsetting_t: Unhandled exception during processing")) << trace->dump();
    EXPECT_TRUE(trace->contains_matching(R"(^  hWnd [0-9A-Fa-fx]+, wParam [0-9a-f]+, lParam [0-9a-f]+, lResult 0$)"))
        << trace->dump();
    EXPECT_FALSE(trace->contains("the icon settings dialog could not be shown")) << trace->dump();
    EXPECT_TRUE(trace->has('E', "dialog_iconvisibility")) << trace->dump();
  }
}

TEST_F(IconSettings, ADialogThatCannotBeCreatedAnswersTheValueItWasToOpenWith) {
  modules.dialogs = ::GetModuleHandleW(L"kernel32.dll");  // holds no template 906
  // No dialog shows, so the steps never run and the value to open with, 2, comes back unchanged
  // along with a traced failure.
  std::int32_t answer = run(2, {QV_IDC_SHOW_PROMPT}, IDOK);
  EXPECT_FALSE(report.shown);
  EXPECT_EQ(answer, 2);
  EXPECT_TRUE(trace->contains("the icon settings dialog could not be shown")) << trace->dump();
}

}  // namespace
