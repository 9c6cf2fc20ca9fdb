/*
 * Registers each message name on first call and caches the number in a function-local static for
 * later calls.
 */
#include "feedback/feedback_messages_win32.h"

namespace feedback {

UINT menu_request_message() {
  static const UINT message = ::RegisterWindowMessageW(L"QV_FBICONMENU_REQUEST");
  return message;
}

UINT gavatar_activation_message() {
  static const UINT message = ::RegisterWindowMessageW(L"WM_QV_AGENT_GAVATAR_ACTIVATION");
  return message;
}

}  // namespace feedback
