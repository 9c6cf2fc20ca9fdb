/*
 * Turns a list of interface names into a bit set by OR-ing the bits of each name it finds.
 */
#include "docmodel/interfaces.h"

#include <string>

namespace docmodel {

std::optional<iface_set_t> parse_ifaces(std::string_view text) noexcept {
  static constexpr struct {
    std::string_view name;
    iface_set_t bits;
  } kNames[] = {{"nshtml18", iface_nshtml18}, {"nshtml19", iface_nshtml19}, {"nshtml191", iface_nshtml191},
                {"nselement", iface_nselement}, {"xbl18", iface_xbl18},     {"xbl19", iface_xbl19},
                {"all", kAllIfaces},            {"none", 0}};
  iface_set_t result = 0;
  std::size_t i = 0;
  // For example, "nshtml19, nselement" skips the separators, matches "nshtml19" for 2 and then
  // "nselement" for 8, giving 10. The word "none" adds 0, and a single unknown word makes the
  // whole list fail.
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != ',') ++i;
    // An empty word occurs only when the text ends in separators, so this ends the loop.
    if (start == i) break;
    std::string_view word = text.substr(start, i - start);
    bool known = false;
    for (const auto& n : kNames) {
      if (n.name == word) {
        result |= n.bits;
        known = true;
      }
    }
    if (!known) return std::nullopt;
  }
  return result;
}

}  // namespace docmodel
