// The icon window: a borderless layered popup of class "QV_LocalAvatarClass" that draws one
// frame of the feedback image with per-pixel alpha, runs the icon's timers, turns mouse input
// into clicks, double-clicks and drags, shows the balloon and opens the icon menu. Its owner
// (fficon) says where it goes and keeps its position.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "feedback/balloon_win32.h"
#include "feedback/frame_choice.h"
#include "feedback/icon_logic.h"
#include "feedback/menu_shaping.h"
#include "platform/win32_raii.h"

namespace feedback {

// What the icon window asks of its owner.
class icon_host_t {
 public:
  virtual ~icon_host_t() = default;
  // The icon's rectangle on the screen.
  virtual RECT icon_place() = 0;
  // Keeps the icon's current place (after a drag).
  virtual void save_position() = 0;
  // The browser window the icon belongs to.
  virtual HWND target_window() = 0;
  // The component's message window, when the owner knows it.
  virtual HWND own_message_window() = 0;
  // Runs a command of the menu or the double click (the component's handlers, directly).
  virtual void run_command(int command) = 0;
  // Keeps the owner alive for the length of one call into the icon window: what a command or a
  // nested menu loop runs may destroy the display meanwhile. Null when nothing needs keeping.
  virtual std::shared_ptr<void> hold_for_call() { return nullptr; }
};

// Tracks an open menu and returns the chosen item, 0 when none was chosen.
using menu_tracker_t = std::function<UINT(HMENU popup, POINT screen, HWND owner)>;

struct icon_window_config_t {
  HMODULE resources = nullptr;
  bool show_complex_feedback = false;
  menu_tracker_t track_menu;  // empty: TrackPopupMenu
};

class icon_window_t final : public icon_effects_t, public std::enable_shared_from_this<icon_window_t> {
 public:
  // `strip` stays owned by the caller and must outlive the window.
  icon_window_t(icon_host_t& host, HBITMAP strip, strip_layout_t layout, icon_window_config_t config);
  ~icon_window_t() override;
  icon_window_t(const icon_window_t&) = delete;
  icon_window_t& operator=(const icon_window_t&) = delete;

  // Registers the class once and creates the window; false (traced) when either fails.
  bool create();
  // Kills the timers, hides the balloon and destroys the window.
  void destroy();

  HWND window() const noexcept { return window_.get(); }
  icon_logic_t& logic() noexcept { return logic_; }
  balloon_t& balloon() noexcept { return *balloon_; }
  bool timer_running(unsigned id) const { return timers_.count(id) != 0; }
  // The frame drawn last; -1 before the first drawing or when nothing was drawn.
  int drawn_frame() const noexcept { return drawn_frame_; }

  // Draws the current frame at the owner's place.
  void draw();
  // Redraws for a sensor state or the resting value.
  void update_state(int state) { logic_.set_state(state); }
  // Shows a balloon with a text of the resource library.
  bool show_balloon_text(const std::wstring& text);

  // The page's web domain name, for the menu item that names it.
  void set_domain(std::wstring domain) { domain_ = std::move(domain); }
  std::vector<extra_item_t>& extra_items() noexcept { return extra_items_; }

  // The message window that answers the menu's questions: the owner's own (null when it is no
  // live window), else, when the owner has none, the message-only window of the browser
  // window's thread whose class begins with "QV_LocalAgent".
  HWND command_window();

  // icon_effects_t
  void start_timer(unsigned id, unsigned period_ms) override;
  void stop_timer(unsigned id) override;
  void redraw() override { draw(); }
  void show_balloon(unsigned string_id) override;
  void hide_balloon() override;
  void open_menu(point_t at) override;
  void post_command(int command) override;

  static LRESULT CALLBACK static_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  LRESULT proc(UINT message, WPARAM wparam, LPARAM lparam);
  bool in_command_area(POINT p) const;
  void track_leave(bool on);
  void ask_page_trained();
  // The message window as command_window() finds it, without tracing its absence.
  HWND find_message_window();

  icon_host_t& host_;
  HBITMAP strip_;
  strip_layout_t layout_;
  icon_window_config_t config_;
  platform::win32::unique_window window_;
  HWND hwnd_ = nullptr;  // the window from WM_CREATE (before CreateWindowExW returns) to WM_DESTROY
  icon_logic_t logic_;
  std::unique_ptr<balloon_t> balloon_;
  std::map<unsigned, platform::win32::unique_timer> timers_;
  std::wstring domain_;
  std::vector<extra_item_t> extra_items_;
  POINT grab_{};
  bool menu_open_ = false;
  int drawn_frame_ = -1;
};

}  // namespace feedback
