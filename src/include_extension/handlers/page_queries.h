// The message window's questions about the active page (page_callbacks), answered from the
// verdict recognition stored for it; each in the trace scope the protocol names it by.
#pragma once

#include "agent/protocol/callbacks.h"
#include "include_extension/documents/document_tracker.h"
#include "include_extension/recognition/page_state_cache.h"

namespace qvext::handlers {

class page_queries_t final : public ffagent_window::page_callbacks {
 public:
  // Both outlive this object.
  page_queries_t(const documents::document_tracker_t& documents, recognition::CPageStateCache& states) noexcept
      : documents_(documents), states_(states) {}

  bool thepage_is_trained() override;
  bool thescreen_is_passwordchange() override;
  bool thepage_is_goodforlogon() override;
  ffagent_window::manifest_options_t thepage_manifestoptions() override;

 private:
  const documents::document_tracker_t& documents_;
  recognition::CPageStateCache& states_;
};

}  // namespace qvext::handlers
