// Which window of the Agent's class and title is the Agent's. Any program on the desktop can
// make a window of that name, and one started before the Agent would then receive every
// request and answer as the Agent. The component believes a window only when its process runs
// as this process's user, in this process's session and, where the registry names the
// installation directory, from an image below that directory. A window that fails is traced
// once and passed over; the component stays without an Agent until one that passes appears.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace agent_channel::win32 {

enum class agent_check_t {
  agent,          // the process passes every check
  no_process,     // its process cannot be opened or its token read
  other_user,     // it runs as another user
  other_session,  // it runs in another session
  image_outside,  // its image lies outside the installation directory
};

// "the Agent", "its process cannot be queried", "it runs as another user", ...
const char* agent_check_text(agent_check_t check) noexcept;

// The installation directory when the registry names one ("BinDir" of the product, then of the
// applications key), as a long path; nothing when it names none. The program-files guess that
// the settings fall back to does not count: it cannot tell an Agent from a copy of its name.
std::optional<std::u16string> registered_installation_dir();

// Checks the process that owns a window of the Agent's name against this process and, when
// given, the installation directory. `image` receives the process's image path when it could
// be read.
agent_check_t check_agent_process(DWORD process_id, const std::optional<std::u16string>& installation_dir,
                                  std::u16string* image = nullptr);

}  // namespace agent_channel::win32
