// fficon: the feedback display of one browser window. It keeps the icon attached to a corner
// of the browser's content area, shows it only while the browser window is the foreground
// window and not minimised, keeps the place where the user dragged it per icon key, and tells
// the Agent's global avatar which browser window is active.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "agent/settings/product_flags.h"
#include "agent/settings/settings.h"
#include "feedback/avatar_position.h"
#include "feedback/icon_window_win32.h"
#include "feedback/placement.h"
#include "vocabulary/feedback_display.h"
#include "vocabulary/window_vocabulary.h"
#include "platform/win32_raii.h"
#include "xpcom/nsModule.h"

namespace feedback {

struct feedback_config_t {
  std::shared_ptr<agent_settings::settings_t> settings = nullptr;  // null: positions are neither read nor kept
  agent_settings::product_flags_t flags = {};
  HMODULE resources = nullptr;  // the resource library, owned by its loader
  std::uintptr_t message_window = 0;  // 0: found by class on the browser window's thread
  menu_tracker_t track_menu = {};  // empty: TrackPopupMenu
};

class fficon_t final : public vocabulary::feedback_display_t,
                       public icon_host_t,
                       public std::enable_shared_from_this<fficon_t> {
 public:
  explicit fficon_t(feedback_config_t config);
  ~fficon_t() override;

  // vocabulary::feedback_display_t
  void create(std::uintptr_t top_level_window, std::uintptr_t message_window,
              vocabulary::icon_command_fn run_command) override;
  void destroy() override;
  void on_browser_message(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override;
  void on_finger_activity(std::uintptr_t wparam, std::intptr_t lparam) override;
  void hide() override;
  void show(const std::u16string& domain, vocabulary::feedback_mode mode,
            const vocabulary::manifest_icon_options_t& options) override;

  void set_message_window(std::uintptr_t window) noexcept { config_.message_window = window; }
  // Keeps the icon's current place under the page's position key.
  void save_position() override;

  // Runs a command of the icon's menu or its double click through what create was given; after
  // destroy, nothing.
  void run_command(int command) override;

  HWND icon_window() const noexcept { return icon_ ? icon_->window() : nullptr; }
  icon_window_t* icon() noexcept { return icon_.get(); }
  HWND align_window() const noexcept { return align_; }
  const avatar_position_t& position() const noexcept { return position_; }
  bool shown() const noexcept { return shown_; }
  bool active() const noexcept { return active_; }
  bool prompt_consumed() const noexcept { return prompt_consumed_; }
  // Whether the browser window may show the icon now: its top-level window is the foreground
  // window and it is visible and not minimised.
  bool visibility_check() const;

 private:
  // icon_host_t
  RECT icon_place() override;
  HWND target_window() override { return target_; }
  HWND own_message_window() override { return reinterpret_cast<HWND>(config_.message_window); }
  std::shared_ptr<void> hold_for_call() override { return weak_from_this().lock(); }

  void refresh_align_window();
  void read_position(const std::u16string& key, const std::u16string& fallback_text);
  void show_icon();
  void hide_icon();
  void tell_activation(bool active);
  void tell_global_avatar(WPARAM wparam);
  void update_place_and_state();
  void synchronize_zorder();
  rect_t client_on_screen() const;

  // The module's code runs while this lives, even after the component object has gone.
  xpcom::component_lifetime_t lifetime_;
  feedback_config_t config_;
  vocabulary::icon_command_fn run_command_;
  HWND target_ = nullptr;
  HWND align_ = nullptr;
  platform::win32::unique_gdi image_;
  strip_layout_t layout_;
  std::shared_ptr<icon_window_t> icon_;
  avatar_position_t position_;
  std::u16string position_key_;
  bool shown_ = false;
  bool active_ = false;
  bool prompt_consumed_ = false;
};

// The feedback display of one browser window.
std::shared_ptr<vocabulary::feedback_display_t> make_feedback_display(feedback_config_t config);

}  // namespace feedback
