// Candidate forms for the dialogs' tests.
#pragma once

#include <optional>
#include <string>

#include "dialogs/form_list.h"

namespace qvtest {

// A form with a name of its own.
inline manifestformselection_implementation::form_item_t named_form(std::string name, int index) {
  return {.choosename = std::move(name), .first_form_name = std::nullopt, .form_index = index};
}

// A form without a name, in a manifest whose form 0 is called `first` (none: no form 0).
inline manifestformselection_implementation::form_item_t unnamed_form(std::optional<std::string> first, int index) {
  return {.choosename = "", .first_form_name = std::move(first), .form_index = index};
}

}  // namespace qvtest
