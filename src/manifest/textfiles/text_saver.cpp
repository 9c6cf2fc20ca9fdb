/*
 * Forwards a text file's content to the Agent window over the channel and names the transfer by
 * the file's path in UTF-8.
 */
#include "manifest/textfiles/text_saver.h"

#include <string>

#include "platform/utf.h"
#include "tracecore/trace.h"

namespace manifests::textfiles {

void text_saver_t::savefile(std::u16string_view path, std::string_view text) noexcept {
  QV_SCOPE("EL::IPC");
  try {
    QV_TRACE("save %s", platform::utf16_to_utf8(locations_.shorten(path)).c_str());
    if (path.empty()) {
      QV_TRACE("empty fname");
      return;
    }
    agent_channel::window_handle_t agent = channel_.find_agent_window();
    if (!agent) return;
    channel_.send_text(text, agent, message_, platform::utf16_to_utf8(path));
  } catch (...) {
    QV_TRACE("savefile oo");
  }
}

}  // namespace manifests::textfiles
