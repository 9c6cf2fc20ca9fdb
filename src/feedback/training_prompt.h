// The training prompt's counter: a page that may be trained is pointed out to the user a few
// times, then no more.
#pragma once

#include "agent/settings/settings.h"

namespace feedback {

// Consumes one showing of the training prompt from "@balloon_counter::TrainingPrompt": a
// missing counter (or -1) starts it at 2 and answers yes; a counter above 0 is lowered by one
// and answers yes; 0 answers no.
bool need_show_balloon_for_training(agent_settings::settings_t& settings);

}  // namespace feedback
