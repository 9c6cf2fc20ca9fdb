// The icon-settings dialog: whether the component keeps prompting for training, not on this
// page, or never (template 906; options 907 and 909, check box 908; OK, Cancel).
//
//   std::int32_t answer = dialogs::icon_settings(::GetActiveWindow(), modules, settings, prompting ? 0 : 2);
#pragma once

#include <windows.h>

#include <cstdint>

#include "dialogs/dialog_support_win32.h"
#include "dialogs/icon_choice.h"

namespace agent_settings {
class settings_t;
}

namespace iconsettings_impl {

class dlgiconsetting_t {
 public:
  dlgiconsetting_t(const dialogs::resource_modules_t& modules, agent_settings::settings_t& settings, std::int32_t in);
  dlgiconsetting_t(const dlgiconsetting_t&) = delete;
  dlgiconsetting_t& operator=(const dlgiconsetting_t&) = delete;

  // Shows the dialog modally, owned by `owner`: the choice the controls show at OK; the value it
  // was opened with after Cancel, closing, or when it could not be shown.
  std::int32_t show(HWND owner);

 private:
  static INT_PTR CALLBACK dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR on_message(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
  void on_init(HWND dialog);
  void show_choice(HWND dialog) const;

  dialogs::resource_modules_t modules_;
  agent_settings::settings_t& settings_;
  icon_choice_t choice_;
  bool has_controls_ = false;
  bool started_ = false;  // WM_INITDIALOG arrived
  dialogs::dialog_icons_t icons_;
};

}  // namespace iconsettings_impl

namespace dialogs {

// The user's answer to the icon settings, opened with `initial` (0 keep prompting, 1 not on this
// page, 2 never): see dlgiconsetting_t::show. Traced in the scope "dialog_iconvisibility";
// nothing it throws leaves it (the answer is then `initial`).
std::int32_t icon_settings(HWND owner, const resource_modules_t& modules, agent_settings::settings_t& settings,
                           std::int32_t initial) noexcept;

}  // namespace dialogs
