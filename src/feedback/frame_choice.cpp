/*
 * Maps a drawing state to one frame of the image strip, and splits the strip into equal frames
 * along its longer side; frame_origin then turns a frame index into its pixel offset.
 */
#include "feedback/frame_choice.h"

namespace feedback {

const char* sensor_state_name(int state) noexcept {
  switch (state) {
    case sensor_uninit: return "uninit";
    case sensor_waiting_for_finger: return "waitingForFinger";
    case sensor_processing: return "processing";
    case sensor_good_result: return "goodResult";
    case sensor_bad_result: return "badResult";
    case sensor_bad_quality: return "badQuality";
    case sensor_disconnected: return "sensorDisconnected";
    default: return "unknown";
  }
}

// Example: active, hovering the command area, at rest on a trained page gives 5 + 0 = 5; a bad
// result on an inactive untrained page gives 1 + 7 = 8. Trained wins when both group bits are set,
// and an unlisted state uses base 6.
int frame_index(const drawing_state_t& s) noexcept {
  const bool active = (s.flags & flag_active) != 0;
  int base = 6;
  switch (s.state) {
    case state_rest:
      base = !active ? 0 : ((s.flags & flag_in_command_area) ? 5 : 6);
      break;
    case sensor_processing:
      base = 5;
      break;
    case sensor_good_result:
      base = active ? 4 : 2;
      break;
    case sensor_bad_result:
    case sensor_bad_quality:
    case sensor_disconnected:
    case 9:
      base = active ? 3 : 1;
      break;
    default:
      break;
  }
  int group = 1;
  if (s.group & group_trained) {
    group = 0;
  } else if (s.group & group_password_change) {
    group = 2;
  }
  return base + frames_per_group * group;
}

// Example: 168×24 gives 7 frames of 24×24, and 170×24 also gives 7 frames 24 wide, with the
// leftover pixels never drawn.
strip_layout_t strip_layout(int w, int h) noexcept {
  strip_layout_t layout;
  if (w <= 0 || h <= 0) return layout;
  layout.horizontal = w >= h;
  const int longer = layout.horizontal ? w : h;
  const int shorter = layout.horizontal ? h : w;
  layout.count = longer / shorter;
  const int length = longer / layout.count;
  layout.frame_width = layout.horizontal ? length : shorter;
  layout.frame_height = layout.horizontal ? shorter : length;
  return layout;
}

bool frame_origin(const strip_layout_t& layout, int index, int& x, int& y) noexcept {
  if (index < 0 || index >= layout.count) return false;
  x = layout.horizontal ? index * layout.frame_width : 0;
  y = layout.horizontal ? 0 : index * layout.frame_height;
  return true;
}

}  // namespace feedback
