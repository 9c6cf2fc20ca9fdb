/*
 * Turns mouse, timer and sensor events into the icon's state and into calls on effects_ for
 * redraws, balloons, timers, the menu and commands; drawing_state packs that state for
 * frame_index. A left click opens the menu only when the double-click timer expires with no double
 * click in between, and only while the icon is active.
 */
#include "feedback/icon_logic.h"

#include "tracecore/levels.h"
#include "tracecore/trace.h"
#include "vocabulary/window_vocabulary.h"

namespace feedback {

const char* timer_name(unsigned id) noexcept {
  switch (id) {
    case timer_finger_anim: return "TIMER::FINGERANIM";
    case timer_hide_balloon: return "TIMER::HIDEBALLOON";
    case timer_mouse_click: return "TIMER::MOUSECLICKEVENT";
    default: return "TIMER::unknown";
  }
}

// Quality 0 and 1 show no balloon, 2 to 4 one string each, and any other value, negatives
// included, the last.
std::optional<unsigned> bad_quality_balloon(int quality) noexcept {
  switch (quality) {
    case 0:
    case 1: return std::nullopt;
    case 2: return 40123;
    case 3: return 40124;
    case 4: return 40125;
    default: return 40126;
  }
}

// Bits 8 to 15 hold the sensor state and bits 0 to 7 the quality; e.g. 0x0503 is state 5 (bad
// quality) with quality 3.
finger_report_t decode_finger_activity(std::uintptr_t argument) noexcept {
  return {static_cast<int>((argument >> 8) & 0xFF), static_cast<int>(argument & 0xFF)};
}

// The middle half in each direction; e.g. 32×32 gives (8,8,24,24).
rect_t command_area(int width, int height) noexcept {
  return {width / 4, height / 4, width - width / 4, height - height / 4};
}

void icon_logic_t::set_state(int state) {
  QV_SCOPE("drawing::updatestate");
  state_ = state;
  effects_.redraw();
}

// Each report restarts the animation timer, whose expiry returns the icon to rest. A bad-quality
// report keeps any balloon showing and, with complex feedback, may show a new one with its own
// hide timer.
void icon_logic_t::finger_activity(std::uintptr_t argument) {
  const finger_report_t r = decode_finger_activity(argument);
  QV_TRACE(QV_LEVEL(03) "finger animation: sensorstate: %s, scanquality = %d", sensor_state_name(r.state),
           r.quality);
  set_state(r.state);
  if (r.state == sensor_bad_quality && complex_feedback_) {
    if (auto balloon = bad_quality_balloon(r.quality)) {
      effects_.show_balloon(*balloon);
      effects_.start_timer(timer_hide_balloon, hide_balloon_ms);
    }
    effects_.start_timer(timer_finger_anim, finger_anim_ms);
    return;
  }
  if (r.state != sensor_bad_quality) effects_.hide_balloon();
  effects_.start_timer(timer_finger_anim, finger_anim_ms);
}

void icon_logic_t::timer_expired(unsigned id) {
  QV_TRACE_CAT(tracecore::cat_fbwin_timers, "%s", timer_name(id));
  switch (id) {
    case timer_finger_anim:
      set_state(state_rest);
      break;
    case timer_hide_balloon:
      effects_.hide_balloon();
      break;
    case timer_mouse_click:
      if (active_ && click_point_) {
        const point_t at = *click_point_;
        click_point_.reset();
        effects_.open_menu(at);
      }
      break;
    default:
      break;
  }
}

// A press outside the command area starts a drag, while a press inside ends the hover.
void icon_logic_t::left_button_down(point_t at, bool in_area) {
  click_point_ = at;
  left_held_ = true;
  dragging_ = !in_area;
  if (in_area) hovering_ = false;
}

void icon_logic_t::left_button_up() {
  // The button-up that ends a double-click has no press of its own (the system sends the
  // double-click in its place), so it starts no click.
  if (click_point_) effects_.start_timer(timer_mouse_click, double_click_ms_);
  left_held_ = false;
  dragging_ = false;
  effects_.redraw();
}

// Stopping the timer and dropping the point cancels the pending single-click menu.
void icon_logic_t::double_click(bool in_area) {
  effects_.stop_timer(timer_mouse_click);
  click_point_.reset();
  if (in_area) {
    effects_.post_command(vocabulary::menu_icon_double_click);
    left_held_ = false;
    right_held_ = false;
    dragging_ = false;
  }
}

void icon_logic_t::right_button_down(point_t at, bool in_area) {
  right_held_ = true;
  if (in_area) effects_.open_menu(at);
}

void icon_logic_t::right_button_up() { right_held_ = false; }

// Returns whether the area state changed, and redraws only then.
bool icon_logic_t::mouse_move(bool in_area) {
  if (in_area == in_area_) return false;
  in_area_ = in_area;
  effects_.redraw();
  return true;
}

// While a button is held the hover state is kept, so a drag that leaves the icon does not change
// its frame.
void icon_logic_t::mouse_leave() {
  if (left_held_ || right_held_) return;
  hovering_ = false;
  in_area_ = false;
  effects_.redraw();
}

drawing_state_t icon_logic_t::drawing_state() const noexcept {
  drawing_state_t d;
  d.state = state_;
  if (left_held_ || right_held_) d.flags |= flag_button_held;
  if (in_area_) d.flags |= flag_in_command_area;
  if (active_) d.flags |= flag_active;
  if (trained_) d.group |= group_trained;
  if (password_change_) d.group |= group_password_change;
  return d;
}

}  // namespace feedback
