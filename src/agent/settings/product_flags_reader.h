// Reading the installation flags from the settings.
#pragma once

#include "agent/settings/product_flags.h"
#include "agent/settings/settings.h"

namespace agent_settings {

// Reads the seven flags, each with the default false. When the kiosk flag is set, SSO is
// false and "allow_SSO" is not read at all: a kiosk installation never signs on by itself,
// whatever a user left in that setting.
product_flags_t read_product_flags(settings_t& settings);

}  // namespace agent_settings
