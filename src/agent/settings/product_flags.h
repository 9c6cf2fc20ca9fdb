// The installation flags that shape the icon menu, the help topic, the training prompt and the
// balloons. Read once per process from the settings; a change takes effect in the next
// browser process.
#pragma once

namespace agent_settings {

struct product_flags_t {
  bool personal_mode = false;          // "is_personalmode"
  bool kiosk_installed = false;        // "is_kioskinstalled"
  bool sso_allowed = false;            // "allow_SSO", false whenever the kiosk flag is set
  bool kiosk_logon = false;            // "is_kiosklogon"
  bool pro_with_workgroup = false;     // "is_prowithworkgroup"
  bool show_complex_feedback = false;  // "show_complex_feedback"
  bool sensor_state_active = false;    // "is_sensorstateactive"

  // An installation run by an administrator: none of the user-run kinds applies.
  bool managed_installation() const noexcept {
    return !personal_mode && !kiosk_installed && !sso_allowed && !pro_with_workgroup;
  }
};

}  // namespace agent_settings
