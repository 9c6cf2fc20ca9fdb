/*
 * Runs the icon-settings dialog modally. `show` passes `this` through `DialogBoxParamW`.
 * `dialog_proc` stores it in DWLP_USER at WM_INITDIALOG and routes every later message through the
 * shared guard to `on_message`. `on_init` sets the title, the icon and the first look of the
 * controls. Each click updates `choice_`, and `show_choice` then redraws the controls from it.
 * `icon_settings` wraps all of this in a trace scope and a guard, so a failure answers `initial`.
 */
#include "dialogs/icon_settings_win32.h"

#include <string>

#include "agent/settings/settings.h"
#include "dialogs/resource_ids.h"
#include "tracecore/trace.h"

namespace iconsettings_impl {
namespace {

[[maybe_unused]] constexpr char kTraceSource[] = "dialogs/dlgiconsetting_t";

constexpr dialogs::guard_texts_t kGuardTexts{
    .std_exception = "dlgiconsetting_t::wndproc:",
    .com_error = "in dlgiconsetting_t::wndproc()",
    .unhandled = "dlgiconsetting_t: Unhandled exception during processing",
};

constexpr wchar_t kDefaultTitle[] = L"Icon settings";

void check(HWND dialog, int id, bool checked) {
  ::CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

}  // namespace

dlgiconsetting_t::dlgiconsetting_t(const dialogs::resource_modules_t& modules, agent_settings::settings_t& settings,
                                   std::int32_t in)
    : modules_(modules), settings_(settings), choice_(in) {}

// The dialog ends with -1 both when it cannot be created and when the guard ends a failed
// WM_INITDIALOG; `started_` tells the two apart. Any ending other than IDOK answers `in_`.
std::int32_t dlgiconsetting_t::show(HWND owner) {
  INT_PTR ended = ::DialogBoxParamW(modules_.dialogs, MAKEINTRESOURCEW(QV_IDD_ICON_SETTINGS), owner,
                                    &dlgiconsetting_t::dialog_proc, reinterpret_cast<LPARAM>(this));
  // -1 also ends a dialog whose start failed; that failure has been traced by the guard.
  if (ended == -1 && !started_)
    QV_TRACE_ERROR("the icon settings dialog could not be shown", tracecore::status_from_last_error(::GetLastError()));
  return choice_.answer(ended == IDOK);
}

INT_PTR CALLBACK dlgiconsetting_t::dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages that come before WM_INITDIALOG find DWLP_USER still 0 and return FALSE, which leaves
  // them to the default dialog handling.
  if (message == WM_INITDIALOG) ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
  auto* self = reinterpret_cast<dlgiconsetting_t*>(::GetWindowLongPtrW(dialog, DWLP_USER));
  if (!self) return FALSE;
  return dialogs::guarded_message(kGuardTexts, dialog, message, wparam, lparam,
                                  [&] { return self->on_message(dialog, message, wparam, lparam); });
}

INT_PTR dlgiconsetting_t::on_message(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      on_init(dialog);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      // OK and Cancel end the dialog with their own id, which `show` compares with IDOK. Closing
      // the dialog from its frame arrives as IDCANCEL.
      if (id == IDOK || id == IDCANCEL) {
        ::EndDialog(dialog, id);
        return TRUE;
      }
      // Without all three controls, clicks are ignored and `choice_` keeps the value it was opened
      // with. Only BN_CLICKED notifications count.
      if (!has_controls_ || HIWORD(wparam) != BN_CLICKED) return FALSE;
      switch (id) {
        case QV_IDC_SHOW_PROMPT:
          choice_.click_show_prompt();
          break;
        case QV_IDC_NOT_ON_PAGE:
          // The check box has already changed when it reports the click.
          choice_.click_not_on_page(::IsDlgButtonChecked(dialog, QV_IDC_NOT_ON_PAGE) == BST_CHECKED);
          break;
        case QV_IDC_NEVER_PROMPT:
          choice_.click_never();
          break;
        default:
          return FALSE;
      }
      // After every click it handles, the controls are redrawn from `choice_`. This lets
      // `click_never` uncheck 907 and disable 908 on screen.
      show_choice(dialog);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void dlgiconsetting_t::on_init(HWND dialog) {
  // This is set first, so that a throw later in initialisation, which the guard ends with -1, is
  // not traced a second time as a failure to show.
  started_ = true;
  dialogs::centre_over_owner(dialog);
  // An empty string, from a missing resource, falls back to the built-in title.
  std::wstring title = dialogs::load_string(modules_.dialogs, QV_IDS_ICON_SETTINGS_TITLE);
  ::SetWindowTextW(dialog, title.empty() ? kDefaultTitle : title.c_str());
  dialogs::set_product_icons(dialog, modules_, settings_, icons_);
  // All three controls must exist before any of them is checked, enabled or followed.
  has_controls_ = ::GetDlgItem(dialog, QV_IDC_SHOW_PROMPT) && ::GetDlgItem(dialog, QV_IDC_NOT_ON_PAGE) &&
                  ::GetDlgItem(dialog, QV_IDC_NEVER_PROMPT);
  if (has_controls_) show_choice(dialog);
}

void dlgiconsetting_t::show_choice(HWND dialog) const {
  controls_t shown = choice_.controls();
  check(dialog, QV_IDC_SHOW_PROMPT, shown.show_prompt);
  check(dialog, QV_IDC_NOT_ON_PAGE, shown.not_on_page);
  check(dialog, QV_IDC_NEVER_PROMPT, shown.never);
  ::EnableWindow(::GetDlgItem(dialog, QV_IDC_NOT_ON_PAGE), shown.not_on_page_enabled);
}

}  // namespace iconsettings_impl

namespace dialogs {

std::int32_t icon_settings(HWND owner, const resource_modules_t& modules, agent_settings::settings_t& settings,
                           std::int32_t initial) noexcept {
  QV_SCOPE("dialog_iconvisibility");
  // Starts as `initial`, so a throw from the constructor or from `show` leaves the answer
  // unchanged; the guard's own result is discarded.
  std::int32_t answer = initial;
  (void)tracecore::guarded([&] {
    iconsettings_impl::dlgiconsetting_t dialog(modules, settings, initial);
    answer = dialog.show(owner);
  });
  return answer;
}

}  // namespace dialogs
