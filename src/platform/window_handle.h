// A window's handle as portable code carries it: the value of an HWND on Windows, an opaque
// number everywhere else. One type for every layer, so that a handle passes from the Agent's
// records through the channel and the protocol to the handlers without a conversion.
#pragma once

#include <cstdint>

namespace platform {

using window_handle_t = std::uintptr_t;

}  // namespace platform
