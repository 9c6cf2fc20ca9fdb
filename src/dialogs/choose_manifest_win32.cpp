/*
 * Shows a modal list-view dialog in which the user picks one of several forms. choose_form answers
 * an empty or one-item list itself and otherwise builds cdlg_choosemanifest_t and calls show. show
 * runs DialogBoxParamW with the object as its parameter. dialog_proc keeps that pointer in
 * DWLP_USER and routes each message through a guard to on_message. Each list item carries its
 * position in lParam; on_ok copies it into chosen_, and show turns it into the answer.
 */
#include "dialogs/choose_manifest_win32.h"

#include <commctrl.h>

#include <stdexcept>
#include <utility>

#include "agent/settings/settings.h"
#include "dialogs/resource_ids.h"
#include "platform/utf.h"
#include "tracecore/trace.h"

namespace manifestformselection_implementation {
namespace {

[[maybe_unused]] constexpr char kTraceSource[] = "dialogs/cdlg_choosemanifest_t";

// Prefixes for the trace lines written when handling a message in dialog_proc throws.
constexpr dialogs::guard_texts_t kGuardTexts{
    .std_exception = "cdlg_choosemanifest_t::wndproc:",
    .com_error = "in cdlg_choosemanifest_t::wndproc()",
    .unhandled = "cdlg_choosemanifest_t: Unhandled exception during processing",
};

// Every push button but OK loses the default style, so that Enter means OK.
BOOL CALLBACK clear_default_button(HWND child, LPARAM) {
  // OK keeps its style; it is made the default button afterwards in on_init.
  if (::GetDlgCtrlID(child) == IDOK) return TRUE;
  wchar_t cls[16] = {};
  // Sixteen characters hold "Button"; longer class names are truncated and never match.
  if (!::GetClassNameW(child, cls, 16) || ::lstrcmpiW(cls, L"Button") != 0) return TRUE;
  LONG style = ::GetWindowLongW(child, GWL_STYLE);
  if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) ::SendMessageW(child, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  return TRUE;
}

}  // namespace

cdlg_choosemanifest_t::cdlg_choosemanifest_t(const dialogs::resource_modules_t& modules,
                                             agent_settings::settings_t& settings, std::vector<form_item_t> items)
    : modules_(modules), settings_(settings), items_(std::move(items)) {}

std::optional<std::size_t> cdlg_choosemanifest_t::show(HWND owner) {
  // The text is loaded from the dialogs module, which on older systems is the language module.
  std::wstring other_form = dialogs::load_string(modules_.dialogs, QV_IDS_OTHER_FORM);
  texts_ = list_texts(items_, platform::wide_to_utf16(other_form));
  // Reset so that a dialog closed without a readable selection answers with no position.
  chosen_ = -1;
  // The list-view class must be registered before the template creates its control.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
  INT_PTR ended = ::DialogBoxParamW(modules_.dialogs, MAKEINTRESOURCEW(QV_IDD_CHOOSE_MANIFEST), owner,
                                    &cdlg_choosemanifest_t::dialog_proc, reinterpret_cast<LPARAM>(this));
  // -1 also ends a dialog whose start failed; that failure has been traced by the guard.
  if (ended == -1 && !started_)
    QV_TRACE_ERROR("the form selection dialog could not be shown", tracecore::status_from_last_error(::GetLastError()));
  // Only on_ok ends with IDOK; Cancel, closing and failure to start all give no answer.
  if (ended != IDOK) return std::nullopt;
  return chosen_form(chosen_, items_.size());
}

INT_PTR CALLBACK cdlg_choosemanifest_t::dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages that arrive before WM_INITDIALOG find no pointer and get the default handling.
  if (message == WM_INITDIALOG) ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
  auto* self = reinterpret_cast<cdlg_choosemanifest_t*>(::GetWindowLongPtrW(dialog, DWLP_USER));
  if (!self) return FALSE;
  return dialogs::guarded_message(kGuardTexts, dialog, message, wparam, lparam,
                                  [&] { return self->on_message(dialog, message, wparam, lparam); });
}

INT_PTR cdlg_choosemanifest_t::on_message(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      on_init(dialog);
      // FALSE keeps the dialog manager from moving the focus that on_init set on the list.
      return FALSE;  // the focus is set on the list
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (!header || header->idFrom != QV_IDC_FORM_LIST) return FALSE;
      if (header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lparam);
        // Only state changes, such as selection, can change whether OK is enabled.
        if (change->uChanged & LVIF_STATE) update_ok(dialog);
      } else if (header->code == NM_DBLCLK) {
        // A double click on empty space selects nothing and is ignored.
        if (selected_item(header->hwndFrom) >= 0) on_ok(dialog);
      }
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDOK:
          on_ok(dialog);
          return TRUE;
        case IDCANCEL:
          on_cancel(dialog);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

void cdlg_choosemanifest_t::on_init(HWND dialog) {
  started_ = true;
  dialogs::centre_over_owner(dialog);
  dialogs::set_product_icons(dialog, modules_, settings_, icons_);

  HWND list = ::GetDlgItem(dialog, QV_IDC_FORM_LIST);
  // The exception is caught by the guard in dialog_proc, which traces it.
  if (!list) throw std::runtime_error("the template has no list of forms");
  RECT inside{};
  ::GetClientRect(list, &inside);
  LVCOLUMNW column{};
  column.mask = LVCF_WIDTH;
  // The column is 8 pixels narrower than the client area; for a 300-pixel list it is 292 pixels
  // wide.
  column.cx = (inside.right - inside.left) - 8;
  ::SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);

  for (std::size_t i = 0; i < texts_.size(); ++i) {
    std::wstring text = platform::utf16_to_wide(texts_[i]);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = static_cast<int>(i);
    item.pszText = text.data();
    // The item's position in the list of forms: what OK answers, whatever the texts are.
    item.lParam = static_cast<LPARAM>(i);
    ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }

  LVITEMW first{};
  // With wparam 0 the state goes to item 0, so the first form starts selected and OK starts
  // enabled whenever the list has items.
  first.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  first.state = LVIS_SELECTED | LVIS_FOCUSED;
  ::SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&first));
  update_ok(dialog);
  ::EnumChildWindows(dialog, &clear_default_button, 0);
  ::SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
  HWND ok = ::GetDlgItem(dialog, IDOK);
  if (ok) ::SendMessageW(ok, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  ::SetFocus(list);
}

int cdlg_choosemanifest_t::selected_item(HWND list) noexcept {
  if (!list) return -1;
  // Starting from -1 searches from the first item; the result is -1 when no row is selected.
  return static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void cdlg_choosemanifest_t::update_ok(HWND dialog) {
  HWND ok = ::GetDlgItem(dialog, IDOK);
  // OK stays disabled while no row is selected.
  if (ok) ::EnableWindow(ok, selected_item(::GetDlgItem(dialog, QV_IDC_FORM_LIST)) >= 0);
}

void cdlg_choosemanifest_t::on_ok(HWND dialog) {
  HWND list = ::GetDlgItem(dialog, QV_IDC_FORM_LIST);
  int selected = selected_item(list);
  if (selected >= 0) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = selected;
    // When the item cannot be read, chosen_ keeps -1.
    if (::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) chosen_ = item.lParam;
  }
  ::SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  ::EndDialog(dialog, IDOK);
}

void cdlg_choosemanifest_t::on_cancel(HWND dialog) {
  ::SendMessageW(::GetDlgItem(dialog, QV_IDC_FORM_LIST), LVM_DELETEALLITEMS, 0, 0);
  ::EndDialog(dialog, IDCANCEL);
}

}  // namespace manifestformselection_implementation

namespace dialogs {

std::optional<std::size_t> choose_form(HWND owner, const resource_modules_t& modules,
                                       agent_settings::settings_t& settings,
                                       const std::vector<manifestformselection_implementation::form_item_t>& items) noexcept {
  QV_SCOPE("selectoneform");
  std::optional<std::size_t> chosen;
  (void)tracecore::guarded([&] {
    // One item is chosen without a dialog. None leaves the answer empty. Two or more ask the user.
    // An exception inside the guard leaves whatever answer was set before it.
    if (items.size() == 1) chosen = 0;
    if (items.size() < 2) return;
    manifestformselection_implementation::cdlg_choosemanifest_t dialog(modules, settings, items);
    chosen = dialog.show(owner);
  });
  return chosen;
}

}  // namespace dialogs
