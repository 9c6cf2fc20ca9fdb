// The feedback icon of one browser window as the rest of the window sees it: the message window
// creates and destroys it and hands it the browser window's activation and placement and the
// sensor's activity; the window's activation and the Agent's cache update show or hide it. One
// interface below the protocol, the handlers and the icon, so that the icon implements it
// directly and nothing forwards it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vocabulary/window_vocabulary.h"

namespace vocabulary {

// Runs an icon-menu command (the icon's menu items and its double click, 29001 to 29012): the
// icon calls it directly, on the thread that runs the handlers.
using icon_command_fn = std::function<void(std::int32_t command)>;

class feedback_display_t {
 public:
  virtual ~feedback_display_t() = default;
  // Creates the icon for the browser's top-level window; its menu asks `message_window` (the
  // window's own, not another browser window's on the same thread) for the page's state, and its
  // commands and its double click go to `run_command` until destroy. Throws a std::runtime_error
  // when the feedback image cannot be loaded, which fails the message window's creation.
  virtual void create(std::uintptr_t top_level_window, std::uintptr_t message_window, icon_command_fn run_command) = 0;
  // Hides and destroys the icon window; nothing happens when there is none.
  virtual void destroy() = 0;
  // A message of the browser window (WM_ACTIVATE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGED) that the
  // Agent's hook forwarded.
  virtual void on_browser_message(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) = 0;
  // The Agent's report of the fingerprint sensor ("fingeractivity").
  virtual void on_finger_activity(std::uintptr_t wparam, std::intptr_t lparam) = 0;
  // Marks the icon as not wanted for the current page and hides it.
  virtual void hide() = 0;
  // Shows the icon for a page with the display text, the mode of the feedback decision and the
  // icon choice of the recognised form (both empty: none).
  virtual void show(const std::u16string& domain, feedback_mode mode, const manifest_icon_options_t& options) = 0;
};

}  // namespace vocabulary
