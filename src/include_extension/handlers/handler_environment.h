// What the Agent's requests reach outside the page: the user's lists and dialogs, the screen and
// the process. A real seam: the component answers it with the don't-prompt list, the dialogs of
// its resource module and Win32; the tests with a recording fake. Window handles travel as
// integers.
#pragma once

#include <cstdint>
#include <string_view>

#include "include_extension/training/manifest_creation.h"
#include "platform/window_handle.h"

namespace qvext::handlers {

using platform::window_handle_t;

struct screen_rect_t {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class handler_environment_t {
 public:
  virtual ~handler_environment_t() = default;
  // Adds the address to the don't-prompt list (saved through the Agent, which owns the file).
  virtual void never_prompt_at(std::u16string_view address) = 0;
  // The browser thread's active window (0: none), which may be another of the thread's
  // top-level windows than the browser window, or a window that one owns (an open prompt).
  virtual window_handle_t active_window() = 0;
  // Runs the icon settings dialog owned by the window, opened with `initial`; the user's choice
  // (0 nothing, 1 never prompt on this page, 2 never prompt at all).
  virtual int icon_settings(window_handle_t owner, int initial) = 0;
  // The client area of the window a field is highlighted over (inside an open prompt, else the
  // content window of the browser's top-level window), in screen coordinates; false when there
  // is no live window.
  virtual bool highlight_area(window_handle_t top_level_window, screen_rect_t& area) = 0;
  // What a manifest trained on the page takes from the browser window and the process (caption,
  // window class, executable, command line) and the generators of its GUIDs and times.
  virtual training::creation_inputs_t creation_inputs(window_handle_t top_level_window) = 0;
};

}  // namespace qvext::handlers
