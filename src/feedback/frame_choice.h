// Which frame of the feedback image strip the icon shows. The strip holds three groups of seven
// frames (trained page, untrained page, password-change screen); inside a group the frame says
// whether the icon is active, hovered or showing the sensor's last result.
#pragma once

#include <cstdint>

namespace feedback {

// The sensor states the Agent reports, and the value of the icon at rest.
enum sensor_state_t : int {
  sensor_uninit = 0,
  sensor_waiting_for_finger = 1,
  sensor_processing = 2,
  sensor_good_result = 3,
  sensor_bad_result = 4,
  sensor_bad_quality = 5,
  sensor_disconnected = 6,
  state_rest = 10,
};

// The name a sensor state is traced with; "unknown" outside 0..6.
const char* sensor_state_name(int state) noexcept;

// Bits of the flag byte of the drawing state.
enum drawing_flag_t : std::uint8_t {
  flag_button_held = 0x01,
  flag_in_command_area = 0x02,
  flag_active = 0x04,
};

// Bits of the group byte of the drawing state.
enum drawing_group_t : std::uint8_t {
  group_trained = 0x01,
  group_password_change = 0x02,
};

struct drawing_state_t {
  int state = state_rest;
  std::uint8_t flags = 0;
  std::uint8_t group = 0;
};

constexpr int frames_per_group = 7;

// The frame index for a drawing state: base + 7 × group, where a trained page is group 0, a
// password-change screen group 2 and any other page group 1.
int frame_index(const drawing_state_t& state) noexcept;

// The frames of an image strip laid along its longer side.
struct strip_layout_t {
  int count = 0;          // 0: the image has no size
  int frame_width = 0;
  int frame_height = 0;
  bool horizontal = true;
};

strip_layout_t strip_layout(int image_width, int image_height) noexcept;

// Where frame `index` starts in the strip; false when the strip has no such frame (nothing is
// drawn then).
bool frame_origin(const strip_layout_t& layout, int index, int& x, int& y) noexcept;

}  // namespace feedback
