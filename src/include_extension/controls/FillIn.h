// The fill-in: writing a profile's values into the controls that a manifest form designates,
// then submitting the form (its submit button when one can be identified, otherwise the Enter
// key on the last filled field); and the password-change fill-in. The entries are members of
// ffcontrols (Controls.h); this header adds the profile and the single write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "include_extension/controls/Control.h"
#include "include_extension/controls/Controls.h"
#include "platform/secret.h"
#include "manifest/model.h"

namespace qvext::controls {

// One credential item of a profile.
struct fill_item_t {
  std::string name;         // the dbname of the fields it fills
  std::int32_t index = -1;  // the field it is meant for (the field's accid); -1 any field
  platform::secret_u16_t value;       // wiped when the item goes
};

struct fill_profile_t {
  std::vector<fill_item_t> items;
  std::int32_t submit = 0;  // 1: submit after filling
};

// Writes one item into a control: text and password fields get focus and the value, check
// boxes and radio buttons get focus and are checked for "1" (unchecked otherwise), lists get
// focus and select the first option whose text equals the value ignoring case (none: no
// selection). After a write that succeeded (a list whose selection was already right is not
// written), an input and then a change event are dispatched on the control, as typing leaves
// them; events that cannot be made or dispatched are traced and change nothing of the result.
// Returns the status of the write.
nsresult write_value(const ffcontrol& control, const manifests::field& field, const fill_item_t& item);

}  // namespace qvext::controls
