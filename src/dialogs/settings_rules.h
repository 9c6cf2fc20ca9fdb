// How the dialogs read the installation's settings.
#pragma once

namespace agent_settings {
class settings_t;
}

namespace dialogs {

// Whether "is_commercialZR" reads as on, by the integer rule of the training prompt: a positive
// number is on, a negative number off, and 0, a text that is not a number or a failed read
// count as on. The dialogs carry the product icon only when it is not on.
bool commercial_edition(agent_settings::settings_t& settings);

}  // namespace dialogs
