// The registered window messages of the feedback display, registered once per process. The
// numbers are the same in every process and module that registers the same name.
#pragma once

#include <windows.h>

namespace feedback {

// Icon to message window: lParam 3 asks for the menu state word, 4 whether the page is
// trained. Message window (or fficon) to icon window: lParam 1 redraw, 2 save the position.
// (The icon's commands are no message: it runs them directly.)
UINT menu_request_message();
// To the Agent's global avatar window: which browser window is active, and whether its page is
// trained.
UINT gavatar_activation_message();

enum menu_request_t : LPARAM {
  request_redraw = 1,
  request_save_position = 2,
  request_menu_state = 3,
  request_page_trained = 4,
};

}  // namespace feedback
