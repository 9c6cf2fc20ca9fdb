/*
 * Reads each installation flag through query_flag, one at a time in a fixed order, with false as
 * the fallback for every one.
 */
#include "agent/settings/product_flags_reader.h"

#include "agent/settings/setting_names.h"

namespace agent_settings {

product_flags_t read_product_flags(settings_t& settings) {
  product_flags_t flags;
  flags.personal_mode = settings.query_flag(names::kPersonalMode, false);
  flags.kiosk_installed = settings.query_flag(names::kKioskInstalled, false);
  // The kiosk flag is read first so that the && can skip the "allow_SSO" query; memory settings
  // then show zero reads of that name on a kiosk installation.
  flags.sso_allowed = !flags.kiosk_installed && settings.query_flag(names::kAllowSso, false);
  flags.kiosk_logon = settings.query_flag(names::kKioskLogon, false);
  flags.pro_with_workgroup = settings.query_flag(names::kProWithWorkgroup, false);
  flags.show_complex_feedback = settings.query_flag(names::kShowComplexFeedback, false);
  flags.sensor_state_active = settings.query_flag(names::kSensorStateActive, false);
  return flags;
}

}  // namespace agent_settings
