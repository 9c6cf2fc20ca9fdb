// The icon menu's preferences and the places it opens: never prompt to train (everywhere or on
// this page), the icon settings dialog, the logon manager, the dashboard and the help.
#pragma once

#include <string>

#include "agent/protocol/callbacks.h"
#include "agent/protocol/sender.h"
#include "agent/settings/product_flags.h"
#include "agent/settings/settings.h"
#include "include_extension/documents/document_tracker.h"
#include "include_extension/handlers/handler_environment.h"
#include "include_extension/recognition/recognizer.h"
#include "vocabulary/feedback_display.h"

namespace qvext::handlers {

class preference_handlers_t {
 public:
  // All outlive this object.
  preference_handlers_t(const documents::document_tracker_t& documents, recognition::page_recognizer_t& recognition,
                        ffagent_window::agent_sender_t& sender, handler_environment_t& environment,
                        agent_settings::settings_t& settings, const agent_settings::product_flags_t& flags,
                        vocabulary::feedback_display_t& display, ffagent_window::page_callbacks& pages) noexcept
      : documents_(documents),
        recognition_(recognition),
        sender_(sender),
        environment_(environment),
        settings_(settings),
        flags_(flags),
        display_(display),
        pages_(pages) {}

  void on_start_logon_manager();
  void on_dont_prompt_train_global();
  void on_dont_prompt_train_local();
  void on_show_icon_settings();
  void on_help();
  void on_dashboard();

 private:
  // The active document's address; empty (traced as "null document" or "documenturl is
  // empty") when there is none.
  std::u16string active_page_address();

  const documents::document_tracker_t& documents_;
  recognition::page_recognizer_t& recognition_;
  ffagent_window::agent_sender_t& sender_;
  handler_environment_t& environment_;
  agent_settings::settings_t& settings_;
  const agent_settings::product_flags_t& flags_;
  vocabulary::feedback_display_t& display_;
  ffagent_window::page_callbacks& pages_;
};

}  // namespace qvext::handlers
