// The texts of the form-selection list: what the user reads for each candidate form, in the
// order the forms are offered. Each list item stays tied to its form by position, so equal
// texts are told apart by a suffix for the reader, never by searching the texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace manifestformselection_implementation {

// One candidate form, as recognition offers it.
struct form_item_t {
  std::string choosename;                      // the form's "choosename" (UTF-8), may be empty
  std::optional<std::string> first_form_name;  // the "choosename" of its manifest's form 0, when it has one
  std::int32_t form_index = -1;                // the form's index (fcontext name) in its manifest
};

// The list texts, one per item in order. A form without a name of its own is shown as its
// manifest's form 0 name, " - " and `other_form` (the resource string); with no form 0 its text
// is empty. Texts that would be equal get " (form N)" with the form's index; when that still
// leaves them equal, " #K" with their 1-based position among the equal ones.
std::vector<std::u16string> list_texts(const std::vector<form_item_t>& items, std::u16string_view other_form);

// The form an OK answer designates: the chosen item's position when it lies within the list.
std::optional<std::size_t> chosen_form(std::int64_t chosen, std::size_t count) noexcept;

}  // namespace manifestformselection_implementation
