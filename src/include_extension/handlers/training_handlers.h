// Training and profiles: the active page's controls become a new manifest that goes to the
// Agent, which lets the user tie credentials to it; on a password-change screen of a site the
// Agent knows, the Agent is told that a password change is under way; on a recognized page, the
// Agent is asked to train or edit the profile of its manifest. The Agent's "start training"
// (action request 3) and the icon's add profile, edit profile and train-with-password commands.
#pragma once

#include "include_extension/documents/document_tracker.h"
#include "include_extension/handlers/agent_requests.h"
#include "include_extension/handlers/handler_environment.h"
#include "include_extension/recognition/recognizer.h"

namespace qvext::handlers {

class training_handlers_t {
 public:
  // All outlive this object.
  training_handlers_t(documents::document_tracker_t& documents, recognition::page_recognizer_t& recognition,
                      agent_requests_t& requests, handler_environment_t& environment,
                      const ffagent_window::agent_sender_t& sender) noexcept
      : documents_(documents),
        recognition_(recognition),
        requests_(requests),
        environment_(environment),
        sender_(sender) {}

  void on_start_training();
  void on_add_profile();
  void on_edit_profile();
  void on_train_with_password();

  // Training of the active page: a create-manifest request (block code 2) with the manifest
  // made from its controls, or a change-password request (code 4) on a password-change screen.
  // With `password_required`, a page without a password control is not trained. True when the
  // request went out.
  bool start_training(bool password_required);

 private:
  // The train command: a profile operation on a recognized page, training otherwise.
  void train_or_modify();

  documents::document_tracker_t& documents_;
  recognition::page_recognizer_t& recognition_;
  agent_requests_t& requests_;
  handler_environment_t& environment_;
  const ffagent_window::agent_sender_t& sender_;
};

}  // namespace qvext::handlers
