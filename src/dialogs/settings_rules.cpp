/*
 * Reads "is_commercialZR" as an integer; only a value that is present and negative reads as off.
 */
#include "dialogs/settings_rules.h"

#include "agent/settings/settings.h"

namespace dialogs {
namespace {

[[maybe_unused]] constexpr char kTraceSource[] = "dialogs/SettingsRules";

}  // namespace

bool commercial_edition(agent_settings::settings_t& settings) {
  std::optional<std::int32_t> value = settings.query_int(u"is_commercialZR");
  return !(value && *value < 0);
}

}  // namespace dialogs
