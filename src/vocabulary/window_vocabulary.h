// The words a browser window's parts use with each other: what the feedback icon offers on a
// page, the icon menu's commands and the bits of its state word, and the icon choice of a
// recognised form. Recognition, the Agent protocol, the handlers and the icon each spoke them
// with their own copies; they live here once, below all of them. The numbers are the ones the
// Agent, the resource library's menu and the stored manifests use.
#pragma once

#include <cstdint>
#include <string>

namespace vocabulary {

// What the feedback icon offers on the active page.
enum class feedback_mode : int {
  trained = 0,          // a form is recognised: the icon, its menu, the fill-in
  training_prompt = 1,  // an untrained page with a password field: the icon prompts to train it
  password_change = 2,  // an untrained password-change screen of a known site
};

// Icon-menu commands ("QV_FBICONMENU_COMMAND"); the menu's extra items 29014-29513 are
// commands of their own.
enum menu_command : std::int32_t {
  menu_add_profile = 29001,
  menu_edit_profile = 29002,
  menu_logon_manager = 29003,
  menu_separator = 29004,
  menu_dont_prompt_global = 29005,
  menu_dont_prompt_local = 29006,
  menu_help = 29007,
  menu_dashboard = 29008,
  menu_icon_settings = 29009,
  menu_request_fillin = 29010,
  menu_icon_double_click = 29011,
  menu_train_with_password = 29012,
};

// Bits of the icon menu's state word, which the message window answers and the icon's menu is
// shaped by.
enum menu_state_bit : std::uint32_t {
  state_page_trained = 0x01,
  state_fingers_enrolled = 0x02,
  state_personal_mode = 0x04,
  state_always = 0x30,
  state_password_change = 0x40,  // an untrained password-change screen
  state_managed = 0x80,          // workgroup, managed installation or kiosk logon
};

// The icon choice of the one recognised form ("iconkey", "iconlocation"); both empty otherwise.
struct manifest_icon_options_t {
  std::string icon_key;
  std::string icon_location;
  friend bool operator==(const manifest_icon_options_t&, const manifest_icon_options_t&) = default;
};

}  // namespace vocabulary
