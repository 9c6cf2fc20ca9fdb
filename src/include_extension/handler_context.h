// What a handler of an Agent request may touch of the component object: the window's
// documents (the active one, their IDs and operation records), the Agent-present flag, and
// the window handles the reply may need. Handlers get this narrow view, never the component
// object itself, so that each handler can be tested on its own with a document-model page.
//
// Window handles cross this header as integers: it is included by portable handler logic and
// never sees <windows.h>.
#pragma once

#include <cstdint>

#include "include_extension/documents/document_tracker.h"
#include "platform/window_handle.h"
#include "xpcom/nsISupports.h"

namespace qvext {

using platform::window_handle_t;

class handler_context_t {
 public:
  handler_context_t(documents::document_tracker_t& documents, bool& agent_present, window_handle_t top_level_window,
                    window_handle_t agent_window, nsISupports* owner = nullptr) noexcept
      : documents_(documents),
        agent_present_(agent_present),
        top_level_window_(top_level_window),
        agent_window_(agent_window),
        owner_(owner) {}

  documents::document_tracker_t& documents() const noexcept { return documents_; }
  // The Agent-present flag; the Agent's version notice sets it.
  bool agent_present() const noexcept { return agent_present_; }
  void set_agent_present(bool present) const noexcept { agent_present_ = present; }
  // The browser's top-level window and the Agent's window (0: none).
  window_handle_t top_level_window() const noexcept { return top_level_window_; }
  window_handle_t agent_window() const noexcept { return agent_window_; }
  // The component object these belong to, which a handler keeps for the length of its call (a
  // page's script may drop the browser's last reference meanwhile); null once it is gone, or in
  // tests that have none.
  nsISupports* owner() const noexcept { return owner_; }
  void forget_owner() noexcept { owner_ = nullptr; }

 private:
  documents::document_tracker_t& documents_;
  bool& agent_present_;
  window_handle_t top_level_window_;
  window_handle_t agent_window_;
  nsISupports* owner_;
};

}  // namespace qvext
