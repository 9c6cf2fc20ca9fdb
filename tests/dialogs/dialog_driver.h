// Drives a real modal dialog as a user would: the dialog runs on the test's thread, a second
// thread finds it, reads its controls, selects list items and clicks buttons with BM_CLICK.
//
//   std::optional<std::size_t> chosen = qvtest::drive_dialog(
//       [&] { return dialogs::choose_form(nullptr, modules, settings, items); },
//       [&](HWND dialog) { qvtest::click(dialog, IDCANCEL); });
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

inline constexpr wchar_t kDialogClass[] = L"QV_ZEK_MS_DIALOG";

// Registers the private dialog class (a copy of "#32770") under `instance`, as the component
// does when it is attached; false when that fails.
inline bool register_dialog_class(HINSTANCE instance) {
  WNDCLASSW mine{};
  if (::GetClassInfoW(instance, kDialogClass, &mine)) return true;
  WNDCLASSW dialog{};
  if (!::GetClassInfoW(nullptr, L"#32770", &dialog)) return false;
  dialog.hInstance = instance;
  dialog.lpszClassName = kDialogClass;
  return ::RegisterClassW(&dialog) != 0;
}

namespace detail {

struct search_t {
  bool visible_only = true;
  HWND found = nullptr;
};

inline BOOL CALLBACK find_dialog(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<search_t*>(context);
  wchar_t cls[64] = {};
  ::GetClassNameW(window, cls, 64);
  if (std::wstring(cls) != kDialogClass || (search->visible_only && !::IsWindowVisible(window))) return TRUE;
  search->found = window;
  return FALSE;
}

// The dialog of our class on `thread` (only a visible one unless told otherwise), or null.
inline HWND dialog_of(DWORD thread, bool visible_only = true) {
  search_t search;
  search.visible_only = visible_only;
  ::EnumThreadWindows(thread, &find_dialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace detail

// What the driver saw: whether a dialog came up, and whether it had to be closed for the test
// because the steps left it open.
struct drive_report_t {
  bool shown = false;
  bool left_open = false;
};

// Runs `show` on this thread; meanwhile `drive` runs on a thread of its own with the dialog
// once it is visible. A dialog the steps leave open is closed after a while, so that a wrong
// step fails the test instead of hanging it.
template <class Show>
auto drive_dialog(Show&& show, const std::function<void(HWND)>& drive, drive_report_t* report = nullptr) {
  const DWORD ui_thread = ::GetCurrentThreadId();
  std::atomic<bool> returned{false};
  drive_report_t seen;
  std::thread driver([&] {
    using clock = std::chrono::steady_clock;
    HWND dialog = nullptr;
    for (auto until = clock::now() + std::chrono::seconds(10); !dialog && !returned && clock::now() < until;) {
      dialog = detail::dialog_of(ui_thread);
      if (!dialog) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (dialog) {
      seen.shown = true;
      drive(dialog);
      for (auto until = clock::now() + std::chrono::seconds(3); !returned && clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still running: a dialog the steps left open, or one that never became visible in time.
    // Cancel whatever dialog the thread has until it returns, so that the test fails instead of
    // hanging.
    for (auto until = clock::now() + std::chrono::seconds(20); !returned && clock::now() < until;) {
      if (HWND open = detail::dialog_of(ui_thread, false)) {
        seen.left_open = true;
        ::PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  auto result = show();
  returned = true;
  driver.join();
  if (report) *report = seen;
  return result;
}

inline void click(HWND dialog, int id) { ::SendMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

inline bool checked(HWND dialog, int id) {
  return ::SendMessageW(::GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

inline bool enabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE; }

// The texts of a list view's items, in order.
inline std::vector<std::wstring> list_texts(HWND list) {
  std::vector<std::wstring> texts;
  int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t text[300] = {};
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = 300;
    ::SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
    texts.emplace_back(text);
  }
  return texts;
}

// The selected item of a list view, or -1.
inline int selected(HWND list) {
  return static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Makes item `index` the only selected (and focused) one.
inline void select_only(HWND list, int index) {
  LVITEMW none{};
  none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  LVITEMW one{};
  one.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  one.state = LVIS_SELECTED | LVIS_FOCUSED;
  ::SendMessageW(list, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&one));
}

// A double click on item `index`, where the user would make it.
inline void double_click(HWND list, int index) {
  RECT box{};
  box.left = LVIR_LABEL;
  ::SendMessageW(list, LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&box));
  LPARAM at = MAKELPARAM((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::SendMessageW(list, WM_LBUTTONUP, 0, at);
  ::SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  ::SendMessageW(list, WM_LBUTTONUP, 0, at);
}

}  // namespace qvtest
