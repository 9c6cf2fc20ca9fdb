/*
 * Turns a control kind or a manifest field type into its name by indexing a fixed table of names,
 * with "NEW <n>" for any value the table lacks.
 */
#include "include_extension/controls/ControlKind.h"

#include <iterator>

namespace qvext::controls {

namespace {

std::string name_in(const char* const* names, std::size_t count, std::int32_t value) {
  if (value >= 0 && std::size_t(value) < count) return names[value];
  // Negative values and values past the table's end land here: 9 for kinds (indexes 0 to 8) or 8
  // for field types (0 to 7) gives "NEW 9" or "NEW 8".
  return "NEW " + std::to_string(value);
}

}  // namespace

std::string kind_name(std::int32_t kind) {
  static const char* const kNames[] = {"unknown", "text", "edit", "psw", "button", "check", "radio", "listbx", "combo"};
  return name_in(kNames, std::size(kNames), kind);
}

std::string field_type_name(std::int32_t type) {
  static const char* const kNames[] = {"unknown", "edit", "button", "listbx", "combo", "check", "radio", "text"};
  return name_in(kNames, std::size(kNames), type);
}

}  // namespace qvext::controls
