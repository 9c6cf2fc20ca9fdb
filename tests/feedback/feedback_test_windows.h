// What the feedback display's Windows tests share: the branding library loaded as data, a
// browser window brought to the foreground, a stand-in for the component's message window that
// answers the icon's requests and records its commands, and a message pump.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "feedback/branding_resources_win32.h"
#include "feedback/feedback_messages_win32.h"
#include "feedback/fficon_win32.h"
#include "testing/memory_settings.h"
#include "include_extension/windows/test_windows.h"
#include "platform/win32_raii.h"
#include "testing/windows_path.h"

namespace feedback::testing {

inline platform::win32::unique_module load_branding() {
  return platform::win32::unique_module(::LoadLibraryExW(
      qvtest::windows_path(QV_BINARY_DIR "/tools/branding/QvBranding.dll").c_str(), nullptr,
      LOAD_LIBRARY_AS_DATAFILE));
}

// Dispatches the thread's messages for `ms` milliseconds.
inline void pump(DWORD ms) {
  const DWORD end = ::GetTickCount() + ms;
  do {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::Sleep(5);
  } while (static_cast<LONG>(end - ::GetTickCount()) > 0);
}

// A message-only window of a class that begins with "QV_LocalAgent": answers the menu state
// word and the page-trained question.
class message_window_t {
 public:
  std::uint32_t state_word = 0x33;
  bool trained = false;

  message_window_t() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &message_window_t::proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QV_LocalAgentTest";
    ::RegisterClassW(&wc);
    window.reset(::CreateWindowExW(0, L"QV_LocalAgentTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr));
    ::SetWindowLongPtrW(window.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  HWND get() const { return window.get(); }

 private:
  static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<message_window_t*>(::GetWindowLongPtrW(w, GWLP_USERDATA));
    if (self && m == menu_request_message()) {
      if (lp == request_menu_state) return self->state_word;
      if (lp == request_page_trained) return self->trained ? 1 : 0;
      return 0;
    }
    return ::DefWindowProcW(w, m, wp, lp);
  }
  platform::win32::unique_window window;
};

// A browser window at a known place, in the foreground, with the feedback display attached.
struct feedback_fixture_t {
  platform::win32::unique_module branding = load_branding();
  qvtest::browser_window_t browser;
  message_window_t messages;
  std::shared_ptr<qvtest::memory_settings_t> settings = std::make_shared<qvtest::memory_settings_t>();
  vocabulary::manifest_icon_options_t options;  // the recognised form's icon choice the page gives
  std::vector<std::vector<menu_entry_t>> menus_tracked;
  std::vector<UINT> default_items;
  UINT menu_choice = 0;
  std::vector<std::int32_t> commands;       // what the icon ran, in order
  std::function<void(std::int32_t)> on_command;  // runs inside each command, when set
  std::unique_ptr<fficon_t> icon;

  explicit feedback_fixture_t(agent_settings::product_flags_t flags = {}) {
    ::SetWindowPos(browser.top.get(), nullptr, 100, 80, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(browser.content, nullptr, 0, 40, 640, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetForegroundWindow(browser.top.get());
    pump(20);
    feedback_config_t config;
    config.settings = settings;
    config.flags = flags;
    config.resources = branding.get();
    config.track_menu = [this](HMENU popup, POINT, HWND) {
      menus_tracked.push_back(describe_menu(popup));
      default_items.push_back(::GetMenuDefaultItem(popup, FALSE, 0));
      return menu_choice;
    };
    icon = std::make_unique<fficon_t>(config);
  }
  void show(const std::u16string& domain, vocabulary::feedback_mode mode) { icon->show(domain, mode, options); }
  void create() {
    icon->create(reinterpret_cast<std::uintptr_t>(browser.top.get()), reinterpret_cast<std::uintptr_t>(messages.get()),
                 [this](std::int32_t command) {
      commands.push_back(command);
      if (on_command) on_command(command);
    });
  }
  RECT icon_rect() const {
    RECT r{};
    ::GetWindowRect(icon->icon_window(), &r);
    return r;
  }
  RECT content_on_screen() const {
    RECT r{};
    ::GetClientRect(browser.content, &r);
    ::MapWindowPoints(browser.content, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  bool icon_visible() const { return icon->icon_window() && ::IsWindowVisible(icon->icon_window()); }
};

}  // namespace feedback::testing
