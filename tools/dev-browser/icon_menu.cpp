#include "icon_menu.h"

#include <atomic>
#include <thread>

#include "component_host.h"
#include "feedback/icon_logic.h"
#include "feedback/menu_shaping.h"

namespace devbrowser {
namespace {

constexpr UINT kMenuGetHandle = 0x01E1;  // MN_GETHMENU

// The icon window of this thread's component: a visible top-level window of the icon's class.
HWND find_icon() {
  for (HWND w = ::FindWindowExW(nullptr, nullptr, L"QV_LocalAvatarClass", nullptr); w;
       w = ::FindWindowExW(nullptr, w, L"QV_LocalAvatarClass", nullptr)) {
    if (::GetWindowThreadProcessId(w, nullptr) == ::GetCurrentThreadId() && ::IsWindowVisible(w)) return w;
  }
  return nullptr;
}

// The open popup menu of this process (class "#32768"), or null.
HWND find_open_menu() {
  for (HWND w = ::FindWindowExW(nullptr, nullptr, L"#32768", nullptr); w;
       w = ::FindWindowExW(nullptr, w, L"#32768", nullptr)) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(w, &process);
    if (process == ::GetCurrentProcessId() && ::IsWindowVisible(w)) return w;
  }
  return nullptr;
}

void mouse_input(DWORD flags, POINT at = {}) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  if (flags & MOUSEEVENTF_ABSOLUTE) {
    // Absolute positions run from 0 to 65535 over the primary screen.
    const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
    input.mi.dx = static_cast<LONG>((at.x * 65535LL + width / 2) / (width > 1 ? width - 1 : 1));
    input.mi.dy = static_cast<LONG>((at.y * 65535LL + height / 2) / (height > 1 ? height - 1 : 1));
  }
  ::SendInput(1, &input, sizeof input);
}

void click_at(POINT at) {
  mouse_input(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, at);
  mouse_input(MOUSEEVENTF_LEFTDOWN);
  mouse_input(MOUSEEVENTF_LEFTUP);
}

void press_escape() {
  INPUT keys[2]{};
  keys[0].type = keys[1].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ::SendInput(2, keys, sizeof keys[0]);
}

// While this thread runs the menu's own loop, another one finds the menu and clicks the item.
menu_choice_t pick_item(std::int32_t command, std::uint32_t ms) {
  const DWORD start = ::GetTickCount();
  HWND menu_window = nullptr;
  while (!(menu_window = find_open_menu())) {
    if (::GetTickCount() - start > ms) return menu_choice_t::not_opened;
    ::Sleep(10);
  }
  DWORD_PTR handle = 0;
  ::SendMessageTimeoutW(menu_window, kMenuGetHandle, 0, 0, SMTO_NORMAL, 2000, &handle);
  HMENU menu = reinterpret_cast<HMENU>(handle);
  const int count = menu ? ::GetMenuItemCount(menu) : 0;
  for (int i = 0; i < count; ++i) {
    const UINT item = ::GetMenuItemID(menu, i);
    if (item == static_cast<UINT>(-1) || feedback::command_for_item(item) != command) continue;
    RECT r{};
    if (!::GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &r)) break;
    click_at({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    return menu_choice_t::chosen;
  }
  press_escape();
  return menu_choice_t::not_in_menu;
}

}  // namespace

const char* menu_choice_text(menu_choice_t choice) noexcept {
  switch (choice) {
    case menu_choice_t::chosen: return "chosen";
    case menu_choice_t::no_icon: return "no icon";
    case menu_choice_t::not_opened: return "no menu";
    case menu_choice_t::not_in_menu: return "not in the menu";
  }
  return "?";
}

menu_choice_t choose_icon_command(HWND browser, std::int32_t command, std::uint32_t ms) {
  HWND icon = find_icon();
  if (!icon) return menu_choice_t::no_icon;
  ::SetForegroundWindow(browser);
  RECT r{};
  ::GetWindowRect(icon, &r);
  const feedback::rect_t area = feedback::command_area(r.right - r.left, r.bottom - r.top);
  const POINT at{r.left + (area.left + area.right) / 2, r.top + (area.top + area.bottom) / 2};

  std::atomic<menu_choice_t> choice{menu_choice_t::not_opened};
  std::atomic<bool> picked{false};
  std::thread picker([&] {
    choice = pick_item(command, ms);
    picked = true;
  });
  // A single click opens the menu once the double-click time has passed without a second one.
  click_at(at);
  component_host_t::pump_until(ms + 2000, [&] { return picked.load() && !find_open_menu(); });
  picker.join();
  // The command runs when the menu's loop returns; what it posted is handled now.
  component_host_t::pump();
  return choice.load();
}

}  // namespace devbrowser
