// The language resource module as the component finds it: the resource-only DLL in the language
// folder beside the component (loaded as data, as before Windows Vista) and the component's own
// resources (Vista and later). Both must hold the same templates, controls, strings and icon.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dialogs/choose_manifest_win32.h"
#include "dialogs/dialog_driver.h"
#include "dialogs/form_items.h"
#include "testing/memory_settings.h"
#include "dialogs/resource_ids.h"
#include "platform/win32_raii.h"
#include "testing/windows_path.h"

namespace {

using platform::win32::unique_icon;
using platform::win32::unique_module;
using platform::win32::unique_window;

// Pairs a label for failure traces with a Unix build path; each test turns the path into its Z:
// drive form before loading it.
struct module_case_t {
  const char* what;
  const char* path;
};

// Every test below loops over both entries, so each expectation has to hold for the language
// module and for the component's own resources alike.
const module_case_t kModules[] = {
    {.what = "the language module in the 1033 folder beside the component", .path = QV_LANGUAGE_MODULE_PATH},
    {.what = "the component's own resources", .path = QV_DLL_PATH},
};

// One control a template must contain: `cls` is compared with lstrcmpiW, so case does not matter
// ("Button" matches "BUTTON").
struct control_t {
  int id;
  const wchar_t* cls;
  LONG type;  // BS_* type of a button; -1 for other controls
};

// A dialog procedure that handles no message: returning FALSE for each one leaves everything to
// default handling, so nothing in the test's code runs against the dialog.
INT_PTR CALLBACK keep_open(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The class names and button types of `controls` in template `id`, created without showing it.
void expect_template(HMODULE module, int id, const std::vector<control_t>& controls) {
  // Labels any failure below with the template's id, so a broken template in either module can be
  // told apart.
  SCOPED_TRACE(id);
  // The dialog's class must be the private class (checked below), so that class is registered
  // against the module the template comes from before CreateDialogParamW can build the dialog.
  ASSERT_TRUE(qvtest::register_dialog_class(module));
  // Created with no owner and never shown, since only the window tree that the template produces
  // is examined.
  unique_window dialog(::CreateDialogParamW(module, MAKEINTRESOURCEW(id), nullptr, &keep_open, 0));
  ASSERT_TRUE(dialog) << "template " << id << " does not make a dialog: " << ::GetLastError();
  // 64 wide characters hold the class names compared here; GetClassNameW truncates a longer name,
  // and the comparison then fails.
  wchar_t cls[64] = {};
  ::GetClassNameW(dialog.get(), cls, 64);
  EXPECT_EQ(std::wstring(cls), qvtest::kDialogClass);
  for (const control_t& c : controls) {
    SCOPED_TRACE(c.id);
    // A null handle means the template has no control with that id; ASSERT_NE returns from
    // expect_template, so the remaining controls of this template go unchecked.
    HWND control = ::GetDlgItem(dialog.get(), c.id);
    ASSERT_NE(control, nullptr);
    ::GetClassNameW(control, cls, 64);
    EXPECT_EQ(::lstrcmpiW(cls, c.cls), 0) << "class " << std::string(cls, cls + wcslen(cls));
    // Only buttons carry a type. BS_TYPEMASK keeps the low type bits and drops flags such as
    // WS_TABSTOP, so a default push button compares equal to BS_DEFPUSHBUTTON whatever else its
    // style holds.
    if (c.type >= 0) {
      EXPECT_EQ(::GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK, c.type);
    }
  }
}

TEST(LanguageModule, HoldsBothTemplatesWithTheirControls) {
  for (const auto& m : kModules) {
    SCOPED_TRACE(m.what);
    std::wstring path = qvtest::windows_path(m.path);
    // LOAD_LIBRARY_AS_DATAFILE maps the file for its resources only, so no code of the component
    // DLL runs while its templates are read.
    unique_module module(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module) << ::GetLastError();
    expect_template(module.get(), QV_IDD_CHOOSE_MANIFEST,
                    {{QV_IDC_FORM_LIST, L"SysListView32", -1},
                     {IDOK, L"Button", BS_DEFPUSHBUTTON},
                     {IDCANCEL, L"Button", BS_PUSHBUTTON}});
    expect_template(module.get(), QV_IDD_ICON_SETTINGS,
                    {{QV_IDC_SHOW_PROMPT, L"Button", BS_AUTORADIOBUTTON},
                     {QV_IDC_NOT_ON_PAGE, L"Button", BS_AUTOCHECKBOX},
                     {QV_IDC_NEVER_PROMPT, L"Button", BS_AUTORADIOBUTTON},
                     {IDOK, L"Button", BS_DEFPUSHBUTTON},
                     {IDCANCEL, L"Button", BS_PUSHBUTTON}});
  }
}

TEST(LanguageModule, HoldsTheStringsAndTheIconInBothSizes) {
  for (const auto& m : kModules) {
    SCOPED_TRACE(m.what);
    std::wstring path = qvtest::windows_path(m.path);
    unique_module module(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module) << ::GetLastError();
    // load_string reads the module's string table; both modules must hold the same English text.
    EXPECT_EQ(dialogs::load_string(module.get(), QV_IDS_OTHER_FORM), L"another form");
    EXPECT_EQ(dialogs::load_string(module.get(), QV_IDS_ICON_SETTINGS_TITLE), L"Icon settings");
    for (int size : {16, 32}) {
      SCOPED_TRACE(size);
      // The icon is requested at 16 and then 32 pixels; flags 0 take the default colour handling.
      unique_icon icon(static_cast<HICON>(
          ::LoadImageW(module.get(), MAKEINTRESOURCEW(QV_IDI_DIALOG), IMAGE_ICON, size, size, 0)));
      ASSERT_TRUE(icon);
      ICONINFO info{};
      // GetIconInfo hands back bitmaps that the caller must delete, which is why both are wrapped
      // at once in unique_gdi.
      ASSERT_TRUE(::GetIconInfo(icon.get(), &info));
      platform::win32::unique_gdi colour(info.hbmColor), mask(info.hbmMask);
      BITMAP bitmap{};
      // GetObjectW returns the number of bytes it wrote; 0 means the colour bitmap could not be
      // read.
      ASSERT_TRUE(::GetObjectW(colour.get(), sizeof bitmap, &bitmap));
      EXPECT_EQ(bitmap.bmWidth, size);
      EXPECT_EQ(bitmap.bmHeight, size);
    }
  }
}

// Before Windows Vista the dialogs come from the language module, loaded as data, with the
// private class registered under it: the form chosen there is the one answered.
TEST(LanguageModule, TheFormSelectionDialogRunsFromTheModuleLoadedAsData) {
  // Only the language module is used here, which is the path taken before Vista.
  std::wstring path = qvtest::windows_path(QV_LANGUAGE_MODULE_PATH);
  unique_module module(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  ASSERT_TRUE(module) << ::GetLastError();
  ASSERT_TRUE(qvtest::register_dialog_class(module.get()));
  // The language module comes first, followed by the test executable's own module handle.
  dialogs::resource_modules_t modules{module.get(), ::GetModuleHandleW(nullptr)};
  qvtest::memory_settings_t settings;
  std::vector<std::wstring> texts;
  qvtest::drive_report_t report;
  // The first callable opens the dialog and its return value becomes `chosen`; the second is
  // handed the dialog window so the test can act on it.
  std::optional<std::size_t> chosen = qvtest::drive_dialog(
      [&] {
        // Two forms with the same name: the unnamed one at index 1 is expected to show "Mail -
        // another form", the string the previous test loads as QV_IDS_OTHER_FORM.
        return dialogs::choose_form(nullptr, modules, settings,
                                    {qvtest::named_form("Mail", 0), qvtest::unnamed_form("Mail", 1)});
      },
      [&](HWND dialog) {
        HWND list = ::GetDlgItem(dialog, QV_IDC_FORM_LIST);
        // The row texts are captured before the selection changes; row 1 is then selected alone
        // and OK pressed, so `chosen` must be 1.
        texts = qvtest::list_texts(list);
        qvtest::select_only(list, 1);
        qvtest::click(dialog, IDOK);
      },
      &report);
  // Asserting that the dialog really appeared makes sure `texts` was filled by the dialog and is
  // not just still empty.
  ASSERT_TRUE(report.shown);
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"Mail", L"Mail - another form"}));
  EXPECT_EQ(chosen, std::optional<std::size_t>(1));
  ::UnregisterClassW(qvtest::kDialogClass, module.get());
}

}  // namespace
