// What the icon does, apart from the window system: the sensor picture and its 2-second
// return to rest, the bad-quality balloons, the marks that choose the frame, and the rule that
// tells a click (the menu opens after the double-click interval) from a double-click (the
// double-click command and no menu). Timers and effects go through an interface, so the rules
// are tested with a clock of the test's own.
#pragma once

#include <cstdint>
#include <optional>

#include "feedback/frame_choice.h"
#include "feedback/geometry.h"

namespace feedback {

// Timer ids of the icon window; every timer is one-shot.
enum icon_timer_t : unsigned {
  timer_finger_anim = 1,
  timer_hide_balloon = 2,
  timer_mouse_click = 6,
};
constexpr unsigned finger_anim_ms = 2000;
constexpr unsigned hide_balloon_ms = 8000;

// The trace name of a timer ("TIMER::FINGERANIM", ...), "TIMER::unknown" otherwise.
const char* timer_name(unsigned id) noexcept;

// The balloon string for a bad-quality scan; none for quality 0 and 1.
std::optional<unsigned> bad_quality_balloon(int quality) noexcept;

struct finger_report_t {
  int state = 0;    // the high byte of the argument's low word
  int quality = 0;  // its low byte
};
finger_report_t decode_finger_activity(std::uintptr_t argument) noexcept;

// The part of the icon the user clicks for commands: its middle half. The ring around it is
// where the icon is grabbed to be dragged.
rect_t command_area(int width, int height) noexcept;

// What the icon asks of its window.
class icon_effects_t {
 public:
  virtual ~icon_effects_t() = default;
  // Starting a running timer restarts it.
  virtual void start_timer(unsigned id, unsigned period_ms) = 0;
  virtual void stop_timer(unsigned id) = 0;
  virtual void redraw() = 0;
  virtual void show_balloon(unsigned string_id) = 0;
  virtual void hide_balloon() = 0;
  // Opens the icon menu at a point of the icon's client area.
  virtual void open_menu(point_t at) = 0;
  // Posts an icon-menu command to the message window.
  virtual void post_command(int command) = 0;
};

class icon_logic_t {
 public:
  icon_logic_t(icon_effects_t& effects, unsigned double_click_ms, bool show_complex_feedback) noexcept
      : effects_(effects), double_click_ms_(double_click_ms), complex_feedback_(show_complex_feedback) {}

  // The Agent's sensor report.
  void finger_activity(std::uintptr_t argument);
  // A timer ran out (the window has already killed it).
  void timer_expired(unsigned id);

  // Mouse, in the icon's client coordinates; `in_area` says whether the point is in the command
  // area.
  void left_button_down(point_t at, bool in_area);
  void left_button_up();
  void double_click(bool in_area);
  void right_button_down(point_t at, bool in_area);
  void right_button_up();
  // True when the command-area flag flipped (the icon was redrawn).
  bool mouse_move(bool in_area);
  void mouse_leave();

  void set_state(int state);
  void set_active(bool active) noexcept { active_ = active; }
  void set_trained(bool trained) noexcept { trained_ = trained; }
  void set_password_change(bool mark) noexcept { password_change_ = mark; }

  int state() const noexcept { return state_; }
  bool active() const noexcept { return active_; }
  bool trained() const noexcept { return trained_; }
  bool password_change() const noexcept { return password_change_; }
  bool left_held() const noexcept { return left_held_; }
  bool right_held() const noexcept { return right_held_; }
  bool hovering() const noexcept { return hovering_; }
  void set_hovering(bool hovering) noexcept { hovering_ = hovering; }
  // A drag moves the icon: the left button was pressed outside the command area.
  bool dragging() const noexcept { return left_held_ && dragging_; }
  drawing_state_t drawing_state() const noexcept;

 private:
  icon_effects_t& effects_;
  unsigned double_click_ms_;
  bool complex_feedback_;
  int state_ = state_rest;
  bool active_ = false;
  bool trained_ = false;
  bool password_change_ = false;
  bool left_held_ = false;
  bool right_held_ = false;
  bool dragging_ = false;
  bool hovering_ = false;
  bool in_area_ = false;
  std::optional<point_t> click_point_;
};

}  // namespace feedback
