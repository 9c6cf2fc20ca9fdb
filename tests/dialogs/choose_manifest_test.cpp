/*
 * Drives the real form-choice dialog through qvtest::drive_dialog and checks what
 * dialogs::choose_form answers for a list of candidate forms. The ChooseForm fixture's run shows
 * the dialog on the test's thread while the driver thread records the list texts, the initial
 * selection, the OK button's state, both icons and the window box into seen. The driver then
 * selects an item and ends the dialog in one of four ways. Tests that read seen reset it before
 * each run, and all of them read report to learn whether the dialog came up and whether the steps
 * left it open.
 */
#include "dialogs/choose_manifest_win32.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dialogs/dialogs_fixture.h"
#include "dialogs/form_items.h"
#include "dialogs/resource_ids.h"
#include "include_extension/windows/test_windows.h"

namespace {

using manifestformselection_implementation::form_item_t;

// How the user ends the dialog.
enum class end_t { ok, cancel, close, double_click };

// One table row: the forms passed in, the user's steps and what the dialog must show and answer.
// expected is an index into items, or none when the user declines.
struct choose_case_t {
  const char* what;
  std::vector<form_item_t> items;
  int select = -1;  // the item the user selects first; -1 keeps the initial selection
  end_t end = end_t::ok;
  // Compared whole with seen.texts, so both the count and the order of the list items matter.
  std::vector<std::wstring> shown;
  std::optional<std::size_t> expected;
};

// Three forms with distinct names, so each text is expected to be its name unchanged.
const std::vector<form_item_t> kThreeForms = {qvtest::named_form("Personal mail", 0),
                                              qvtest::named_form("Business mail", 1),
                                              qvtest::named_form("Calendar", 2)};
const std::vector<std::wstring> kThreeTexts = {L"Personal mail", L"Business mail", L"Calendar"};
// Two forms named alike with different form indexes; the expected texts carry the index to tell
// them apart.
const std::vector<form_item_t> kEqualForms = {qvtest::named_form("Sign in", 0),
                                              qvtest::named_form("Sign in", 1)};
const std::vector<std::wstring> kEqualTexts = {L"Sign in (form 0)", L"Sign in (form 1)"};

// What the driver thread saw, checked on the test's thread.
struct seen_t {
  std::vector<std::wstring> texts;
  // -2 is neither an item index nor the -1 that qvtest::selected returns for no selection, so a
  // value the driver never wrote fails the check.
  int initially_selected = -2;
  bool ok_enabled = false;
  // Same -2 sentinel as initially_selected.
  int selected_at_end = -2;
  // Answers of WM_GETICON; null means the dialog carries no icon of that size.
  HICON large_icon = nullptr;
  HICON small_icon = nullptr;
  // Window rectangle in screen coordinates, used by the centring test.
  RECT box{};
};

class ChooseForm : public qvtest::dialogs_test_t {
 protected:
  // The lambdas capture by reference, so select, end and seen are used on the driver thread while
  // choose_form blocks here; drive_dialog joins that thread before returning, so seen is complete
  // when the caller reads it.
  std::optional<std::size_t> run(const std::vector<form_item_t>& items, int select, end_t end, HWND owner = nullptr) {
    return qvtest::drive_dialog(
        [&] { return dialogs::choose_form(owner, modules, settings, items); },
        [&](HWND dialog) {
          HWND list = ::GetDlgItem(dialog, QV_IDC_FORM_LIST);
          // All of these are read before any selection is made, so they record the dialog's state
          // as it opened.
          seen.texts = qvtest::list_texts(list);
          seen.initially_selected = qvtest::selected(list);
          seen.ok_enabled = qvtest::enabled(dialog, IDOK);
          seen.large_icon = reinterpret_cast<HICON>(::SendMessageW(dialog, WM_GETICON, ICON_BIG, 0));
          seen.small_icon = reinterpret_cast<HICON>(::SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0));
          ::GetWindowRect(dialog, &seen.box);
          // A negative select leaves the dialog's own initial selection in place.
          if (select >= 0) qvtest::select_only(list, select);
          seen.selected_at_end = qvtest::selected(list);
          switch (end) {
            case end_t::ok: qvtest::click(dialog, IDOK); break;
            case end_t::cancel: qvtest::click(dialog, IDCANCEL); break;
            // SC_CLOSE acts as the title-bar close box; the test expects it to answer as Cancel
            // does.
            case end_t::close: ::SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); break;
            // Double-clicks the item at select, so rows ending this way must name an item.
            case end_t::double_click: qvtest::double_click(list, select); break;
          }
        },
        &report);
  }

  seen_t seen;
  qvtest::drive_report_t report;
};

TEST_F(ChooseForm, TheChosenFormIsTheOneAnsweredAndCancelOrClosingAnswersNone) {
  // The last two rows end without choosing and answer none; every other row answers the selected
  // position, also where texts are equal, so the position and not the text decides the form.
  const choose_case_t kCases[] = {
      {.what = "OK at once: the first form, selected from the start", .items = kThreeForms, .select = -1,
       .end = end_t::ok, .shown = kThreeTexts, .expected = 0},
      {.what = "the second form", .items = kThreeForms, .select = 1, .end = end_t::ok, .shown = kThreeTexts,
       .expected = 1},
      {.what = "the third form", .items = kThreeForms, .select = 2, .end = end_t::ok, .shown = kThreeTexts,
       .expected = 2},
      {.what = "a double click chooses as OK does", .items = kThreeForms, .select = 2, .end = end_t::double_click,
       .shown = kThreeTexts, .expected = 2},
      {.what = "equal texts: the first of them", .items = kEqualForms, .select = 0, .end = end_t::ok,
       .shown = kEqualTexts, .expected = 0},
      {.what = "equal texts: the second of them is the second form, not the first", .items = kEqualForms,
       .select = 1, .end = end_t::ok, .shown = kEqualTexts, .expected = 1},
      {.what = "equal texts in one manifest and another",
       .items = {qvtest::named_form("Sign in", 0),
                 qvtest::named_form("Other", 1),
                 qvtest::named_form("Sign in", 0)},
       .select = 2, .end = end_t::ok,
       .shown = {L"Sign in (form 0) #1", L"Other", L"Sign in (form 0) #2"}, .expected = 2},
      {.what = "a form without a name shows its manifest's form 0 name and string 40130",
       .items = {qvtest::named_form("Webmail", 0),
                 qvtest::unnamed_form("Webmail", 1)},
       .select = 1, .end = end_t::ok, .shown = {L"Webmail", L"Webmail - another form"}, .expected = 1},
      {.what = "Cancel answers none", .items = kThreeForms, .select = 1, .end = end_t::cancel,
       .shown = kThreeTexts, .expected = std::nullopt},
      {.what = "closing the dialog answers none", .items = kThreeForms, .select = 2, .end = end_t::close,
       .shown = kThreeTexts, .expected = std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // seen is a fixture member, so it is cleared for each row lest the previous run's values pass
    // for this one's.
    seen = {};
    std::optional<std::size_t> chosen = run(c.items, c.select, c.end);
    // Without a dialog the remaining checks would only read a cleared seen, so the test stops
    // here.
    ASSERT_TRUE(report.shown);
    EXPECT_FALSE(report.left_open);
    EXPECT_EQ(seen.texts, c.shown);
    // Every row expects item 0 selected on opening and OK enabled, whatever is chosen afterwards.
    EXPECT_EQ(seen.initially_selected, 0);
    EXPECT_TRUE(seen.ok_enabled);
    // With select -1 nothing is changed, so the selection at the end is still the initial item 0.
    EXPECT_EQ(seen.selected_at_end, c.select >= 0 ? c.select : 0);
    EXPECT_EQ(chosen, c.expected);
  }
}

// With no form or a single one, choose_form must answer without showing a dialog.
TEST_F(ChooseForm, FewerThanTwoFormsAreAnsweredWithoutAsking) {
  struct few_case_t {
    const char* what;
    std::vector<form_item_t> items;
    std::optional<std::size_t> expected;
  };
  const few_case_t kCases[] = {
      {.what = "no form: none", .items = {}, .expected = std::nullopt},
      {.what = "one form: that one", .items = {qvtest::named_form("Only", 0)}, .expected = 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Cancel would answer none if a dialog appeared, so the one-form row expecting 0 shows that no
    // question was asked.
    std::optional<std::size_t> chosen = run(c.items, -1, end_t::cancel);
    EXPECT_FALSE(report.shown);
    EXPECT_EQ(chosen, c.expected);
  }
}

// Clears the selection, checks that OK is disabled, then sends IDOK as WM_COMMAND directly, since
// BM_CLICK on a disabled button does nothing; the dialog must then answer none.
TEST_F(ChooseForm, OkIsDisabledWhileNothingIsSelectedAndThenAnswersNone) {
  bool enabled_without_selection = true;
  std::optional<std::size_t> chosen = qvtest::drive_dialog(
      [&] { return dialogs::choose_form(nullptr, modules, settings, kThreeForms); },
      [&](HWND dialog) {
        HWND list = ::GetDlgItem(dialog, QV_IDC_FORM_LIST);
        LVITEMW none{};
        // Index -1 in LVM_SETITEMSTATE applies to every item; only the selected bit is in the mask
        // and state stays 0, so every item is deselected and focus is untouched.
        none.stateMask = LVIS_SELECTED;
        ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
        enabled_without_selection = qvtest::enabled(dialog, IDOK);
        ::SendMessageW(dialog, WM_COMMAND, IDOK, 0);
      },
      &report);
  ASSERT_TRUE(report.shown);
  EXPECT_FALSE(enabled_without_selection);
  EXPECT_EQ(chosen, std::nullopt);
}

// Sets or removes is_commercialZR in the in-memory settings for each row: absent or 1 means no
// icon, -1 means both the large and the small icon.
TEST_F(ChooseForm, TheProductIconShowsOnlyWhenTheInstallationIsNotCommercial) {
  struct icon_case_t {
    const char* what;
    const char16_t* commercial;  // "is_commercialZR", nullptr: not set
    bool icons;
  };
  const icon_case_t kCases[] = {
      {.what = "not set: commercial, no icon", .commercial = nullptr, .icons = false},
      {.what = "1: commercial, no icon", .commercial = u"1", .icons = false},
      {.what = "-1: the product icon", .commercial = u"-1", .icons = true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // clear removes what an earlier row set, so the nullptr row runs without the value.
    settings.values.clear();
    if (c.commercial) settings.values[u"is_commercialZR"] = c.commercial;
    seen = {};
    (void)run(kThreeForms, -1, end_t::cancel);
    ASSERT_TRUE(report.shown);
    EXPECT_EQ(seen.large_icon != nullptr, c.icons);
    EXPECT_EQ(seen.small_icon != nullptr, c.icons);
  }
}

// The owner covers 300..700 by 200..500, so its centre is (500, 350); the dialog's centre must be
// within one pixel, allowing for integer halving.
TEST_F(ChooseForm, TheDialogIsCentredOverAVisibleOwner) {
  platform::win32::unique_window owner = qvtest::make_window(L"QvDialogOwner", WS_POPUP | WS_VISIBLE);
  ASSERT_TRUE(owner);
  // FALSE asks for no repaint of the owner.
  ASSERT_TRUE(::MoveWindow(owner.get(), 300, 200, 400, 300, FALSE));
  (void)run(kThreeForms, -1, end_t::cancel, owner.get());
  ASSERT_TRUE(report.shown);
  EXPECT_NEAR((seen.box.left + seen.box.right) / 2, 500, 1);
  EXPECT_NEAR((seen.box.top + seen.box.bottom) / 2, 350, 1);
}

// The in-memory settings throw a standard exception or a COM error while the dialog starts; the
// dialog must end by itself with none and trace the exception, the unhandled-exception record with
// its parameter line and an 'E' record under selectoneform, but not the could-not-be-shown line
// meant for a dialog never created.
TEST_F(ChooseForm, AnExceptionWhileTheDialogStartsIsTracedAndEndsItWithNone) {
  struct failure_case_t {
    const char* what;
    qvtest::memory_settings_t::failure_t failure;
    const char* first_line;  // the record that names the exception
  };
  const failure_case_t kCases[] = {
      {.what = "a standard exception", .failure = qvtest::memory_settings_t::failure_t::std_exception,
       .first_line = "0x80004005 cdlg_choosemanifest_t::wndproc: settings store is unreadable"},
      {.what = "a COM error", .failure = qvtest::memory_settings_t::failure_t::com_error,
       .first_line = "0x80070005 in cdlg_choosemanifest_t::wndproc()"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    settings.failure = c.failure;
    // Cleared for each row, so each row's records are searched alone.
    trace->clear();
    std::optional<std::size_t> chosen = run(kThreeForms, -1, end_t::ok);
    EXPECT_EQ(chosen, std::nullopt);
    // The dialog must have closed itself on the failure, not through the driver's fallback cancel.
    EXPECT_FALSE(report.left_open);
    EXPECT_TRUE(trace->contains(c.first_line)) << trace->dump();
    EXPECT_TRUE(trace->contains("cdlg_choosemanifest_t: Unhandled exception during processing")) << trace->dump();
    // A trace line with a two-space indent, a hex window handle (an x allowed, as in a 0x prefix),
    // lower-case hex wParam and lParam, and a result of 0.
    EXPECT_TRUE(trace->contains_matching(R"(^  hWnd [0-9A-Fa-fx]+, wParam [0-9a-f]+, lParam [0-9a-f]+, lResult 0$)"))
        << trace->dump();
    EXPECT_FALSE(trace->contains("the form selection dialog could not be shown")) << trace->dump();
    EXPECT_TRUE(trace->has('E', "selectoneform")) << trace->dump();
  }
}

// Points the dialog resources at a loaded module the test expects to lack the template, so
// creation fails: no dialog shows, the answer is none and the failure is traced.
TEST_F(ChooseForm, ADialogThatCannotBeCreatedAnswersNone) {
  // A module without the template: the dialog cannot be made.
  modules.dialogs = ::GetModuleHandleW(L"kernel32.dll");
  std::optional<std::size_t> chosen = run(kThreeForms, 1, end_t::ok);
  EXPECT_FALSE(report.shown);
  EXPECT_EQ(chosen, std::nullopt);
  EXPECT_TRUE(trace->contains("the form selection dialog could not be shown")) << trace->dump();
}

}  // namespace
