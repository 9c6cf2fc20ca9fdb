// The feedback icon brought up to date with the active page: shown in the mode the feedback
// decision gives (after the Agent has been asked about enrolled fingers, which the icon's menu
// offers), or hidden. The window's activation and the Agent's cache update both come here, so
// every show asks about fingers the same way.
#pragma once

#include "agent/protocol/sender.h"
#include "include_extension/documents/document_tracker.h"
#include "include_extension/recognition/page_state_cache.h"
#include "include_extension/recognition/recognizer.h"
#include "vocabulary/feedback_display.h"
#include "xpcom/nsISupports.h"

namespace qvext::handlers {

class page_feedback_t {
 public:
  // All outlive this object.
  page_feedback_t(const documents::document_tracker_t& documents, recognition::page_recognizer_t& recognition,
                  ffagent_window::agent_sender_t& sender, vocabulary::feedback_display_t& display) noexcept
      : documents_(documents), recognition_(recognition), sender_(sender), display_(display) {}

  // Shows or hides the icon for the document after a recognition that returned `verdict`.
  void update(nsISupports* active_document, const recognition::page_verdict_t& verdict);

  // Action request 4: the Agent's manifests changed; the active page is recognized anew.
  void on_cache_updated();

 private:
  const documents::document_tracker_t& documents_;
  recognition::page_recognizer_t& recognition_;
  ffagent_window::agent_sender_t& sender_;
  vocabulary::feedback_display_t& display_;
};

}  // namespace qvext::handlers
