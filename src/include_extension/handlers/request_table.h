// The table of the Agent's notices and action requests and the icon's commands, each with the
// handler of its job: fill-in, training and profiles, preferences, the page's feedback, the
// Agent's presence. A new request is a row here, its handler, and a test.
#pragma once

#include "agent/protocol/callbacks.h"
#include "include_extension/handlers/agent_presence.h"
#include "include_extension/handlers/fillin_handlers.h"
#include "include_extension/handlers/page_feedback.h"
#include "include_extension/handlers/preference_handlers.h"
#include "include_extension/handlers/training_handlers.h"
#include "vocabulary/feedback_display.h"

namespace qvext::handlers {

// The handlers the rows run; each outlives the table.
struct request_handlers_t {
  fillin_handlers_t& fillin;
  training_handlers_t& training;
  preference_handlers_t& preferences;
  page_feedback_t& feedback;
  agent_presence_t& presence;
  vocabulary::feedback_display_t& display;
};

ffactions::qvagent_callbacks request_table(const request_handlers_t& handlers);

}  // namespace qvext::handlers
