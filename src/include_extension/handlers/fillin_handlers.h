// The Agent's fill-in: its request to fill the active page (action request 1) and the icon's
// "fill in" and double click, the data it sends for a request (notice 4), its highlight of a
// field (notice 3), the end of a request it gave up (notice 1), and its question whether the
// page is trained (action request 2).
#pragma once

#include <cstdint>

#include "agent/protocol/callbacks.h"
#include "agent/protocol/sender.h"
#include "agent/storage/message_records.h"
#include "include_extension/documents/document_tracker.h"
#include "include_extension/handlers/agent_requests.h"
#include "include_extension/handlers/handler_environment.h"
#include "include_extension/handlers/training_handlers.h"
#include "include_extension/recognition/recognizer.h"
#include "xpcom/dom/nsIDOMDocument.h"

namespace qvext::handlers {

class fillin_handlers_t {
 public:
  // All outlive this object.
  fillin_handlers_t(documents::document_tracker_t& documents, recognition::page_recognizer_t& recognition,
                    agent_requests_t& requests, ffagent_window::agent_sender_t& sender,
                    handler_environment_t& environment, ffagent_window::page_callbacks& pages,
                    training_handlers_t& training) noexcept
      : documents_(documents),
        recognition_(recognition),
        requests_(requests),
        sender_(sender),
        environment_(environment),
        pages_(pages),
        training_(training) {}

  void on_fillin(ffactions::fillin_request_t& request);
  void on_request_aborted(const ffactions::aborted_notice_t& notice);
  void on_highlight(const ffactions::highlight_notice_t& notice);
  void on_send_data(ffactions::data_notice_t& notice);
  void on_check_logon(ffactions::check_request_t& request);
  void on_request_fillin();
  void on_icon_double_click();

 private:
  enum class page_fillin { sent, not_sent, not_trained, cancelled };
  // The page recognized anew; when it is trained, the recognized manifest (the user picks one
  // of several) goes out in a fill-in request with the profile index.
  page_fillin request_fillin_for_page(nsIDOMDocument* document, std::int32_t profile_index);

  documents::document_tracker_t& documents_;
  recognition::page_recognizer_t& recognition_;
  agent_requests_t& requests_;
  ffagent_window::agent_sender_t& sender_;
  handler_environment_t& environment_;
  ffagent_window::page_callbacks& pages_;
  training_handlers_t& training_;
};

}  // namespace qvext::handlers
