// The form-selection dialog: when several recognised forms rank equally, the user picks the
// one to work with from a list (template 903, list view 905, OK, Cancel).
//
//   std::optional<std::size_t> i = dialogs::choose_form(::GetActiveWindow(), modules, settings, items);
//   if (!i) return;  // cancelled or closed: nothing goes to the Agent
//   use(candidates[*i]);
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/dialog_support_win32.h"
#include "dialogs/form_list.h"

namespace agent_settings {
class settings_t;
}

namespace manifestformselection_implementation {

class cdlg_choosemanifest_t {
 public:
  cdlg_choosemanifest_t(const dialogs::resource_modules_t& modules, agent_settings::settings_t& settings,
                        std::vector<form_item_t> items);
  cdlg_choosemanifest_t(const cdlg_choosemanifest_t&) = delete;
  cdlg_choosemanifest_t& operator=(const cdlg_choosemanifest_t&) = delete;

  // Shows the dialog modally, owned by `owner`. The position of the item chosen with OK (or a
  // double click); none after Cancel, closing, or when the dialog could not be shown.
  std::optional<std::size_t> show(HWND owner);

 private:
  static INT_PTR CALLBACK dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR on_message(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
  void on_init(HWND dialog);
  void on_ok(HWND dialog);
  void on_cancel(HWND dialog);
  void update_ok(HWND dialog);
  static int selected_item(HWND list) noexcept;

  dialogs::resource_modules_t modules_;
  agent_settings::settings_t& settings_;
  std::vector<form_item_t> items_;
  std::vector<std::u16string> texts_;
  std::int64_t chosen_ = -1;
  bool started_ = false;  // WM_INITDIALOG arrived
  dialogs::dialog_icons_t icons_;
};

}  // namespace manifestformselection_implementation

namespace dialogs {

// Which of `items` (in the order shown) the user means: none for an empty list, the only item
// without asking, otherwise the user's choice, or none when the user cancels. Traced in the
// scope "selectoneform".
std::optional<std::size_t> choose_form(HWND owner, const resource_modules_t& modules,
                                       agent_settings::settings_t& settings,
                                       const std::vector<manifestformselection_implementation::form_item_t>& items) noexcept;

}  // namespace dialogs
