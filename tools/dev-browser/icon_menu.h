// The user's way to the icon menu's commands: a click on the component's feedback icon opens its
// real menu, and a click on the item chooses the command, both as input the system delivers
// (under Xvfb as under a real display). The component then runs the command itself; nothing is
// posted to it.
#pragma once

#include <windows.h>

#include <cstdint>

namespace devbrowser {

enum class menu_choice_t {
  chosen,       // the menu opened and the item was clicked
  no_icon,      // the component shows no icon for the browser window
  not_opened,   // the click on the icon opened no menu in time
  not_in_menu,  // the menu holds no item for the command (it was closed again)
};

const char* menu_choice_text(menu_choice_t choice) noexcept;

// Clicks the icon of the browser window's component, waits up to `ms` for its menu, clicks the
// item whose command is `command` and handles window messages until the menu has closed.
menu_choice_t choose_icon_command(HWND browser, std::int32_t command, std::uint32_t ms);

}  // namespace devbrowser
