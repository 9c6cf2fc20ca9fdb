// The kinds of page controls and their names, and the names of manifest field types, which
// number the same ideas differently (the two orders are not interchangeable).
#pragma once

#include <cstdint>
#include <string>

namespace qvext::controls {

enum ffcontrol_kind : std::int32_t {
  kind_unknown = 0,  // not a usable control; dropped
  kind_text = 1,
  kind_edit = 2,     // input type "text"
  kind_psw = 3,      // input type "password"
  kind_button = 4,
  kind_check = 5,    // input type "checkbox"
  kind_radio = 6,    // input type "radio"
  kind_listbx = 7,   // select
  kind_combo = 8,
};

// "unknown", "text", "edit", "psw", "button", "check", "radio", "listbx", "combo", or
// "NEW <n>" for any other value.
std::string kind_name(std::int32_t kind);
// Manifest field types: "unknown", "edit", "button", "listbx", "combo", "check", "radio",
// "text", or "NEW <n>".
std::string field_type_name(std::int32_t type);

}  // namespace qvext::controls
