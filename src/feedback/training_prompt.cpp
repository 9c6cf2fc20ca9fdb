/*
 * Decides from a counter in the settings whether to show the training balloon; a fresh or reset
 * counter gives three yes answers (set to 2, then 2→1, 1→0) before it says no.
 */
#include "feedback/training_prompt.h"

#include "tracecore/trace.h"

namespace feedback {

bool need_show_balloon_for_training(agent_settings::settings_t& settings) {
  QV_SCOPE("need_show_balloon_for_training");
  constexpr std::u16string_view name = u"@balloon_counter::TrainingPrompt";
  const auto counter = settings.query_int(name);
  if (!counter || *counter == -1) {
    settings.set_int(name, 2);
    return true;
  }
  if (*counter > 0) {
    QV_TRACE("counter=%d", static_cast<int>(*counter));
    settings.set_int(name, *counter - 1);
    return true;
  }
  return false;
}

}  // namespace feedback
