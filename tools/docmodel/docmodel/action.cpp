/*
 * Turns a logged action into words. kind_name gives the kind alone, and action_t::text gives a
 * whole action as one line that starts with that same word and is followed by only the fields that
 * kind fills: the target, then the name, value or number, or the event's fields for a dispatch.
 */
#include "docmodel/action.h"

namespace docmodel {

const char* kind_name(action_kind_t kind) noexcept {
  switch (kind) {
    case action_kind_t::focus: return "focus";
    case action_kind_t::set_value: return "value";
    case action_kind_t::set_checked: return "checked";
    case action_kind_t::set_selected_index: return "selectedIndex";
    case action_kind_t::click: return "click";
    case action_kind_t::set_attribute: return "setAttribute";
    case action_kind_t::remove_attribute: return "removeAttribute";
    case action_kind_t::append_child: return "appendChild";
    case action_kind_t::create_event: return "createEvent";
    case action_kind_t::dispatch_event: return "dispatch";
  }
  // Reached only for a value that no case names, such as an integer cast to the enum.
  return "?";
}

std::string action_t::text() const {
  switch (kind) {
    case action_kind_t::focus:
      return "focus " + target;
    case action_kind_t::set_value:
      return "value " + target + " = " + value;
    case action_kind_t::set_checked:
      return "checked " + target + " = " + std::to_string(number);
    case action_kind_t::set_selected_index:
      return "selectedIndex " + target + " = " + std::to_string(number);
    case action_kind_t::click:
      return "click " + target;
    case action_kind_t::set_attribute:
      return "setAttribute " + target + " " + name + " = " + value;
    case action_kind_t::remove_attribute:
      return "removeAttribute " + target + " " + name;
    case action_kind_t::append_child:
      return "appendChild " + target + " " + value;
    case action_kind_t::create_event:
      return "createEvent " + name;
    case action_kind_t::dispatch_event: {
      // The four modifier flags as digits in the fixed order ctrl, alt, shift, meta; shift alone
      // gives "0010".
      std::string mods;
      mods += event.ctrl ? '1' : '0';
      mods += event.alt ? '1' : '0';
      mods += event.shift ? '1' : '0';
      mods += event.meta ? '1' : '0';
      return "dispatch " + name + " -> " + target + " key=" + std::to_string(event.key_code) +
             " char=" + std::to_string(event.char_code) + " bubbles=" + (event.can_bubble ? "1" : "0") +
             " cancelable=" + (event.cancelable ? "1" : "0") + " view=" + (event.has_view ? "1" : "0") +
             " mods=" + mods;
    }
  }
  // Like kind_name, a value outside the named kinds gives "?".
  return "?";
}

}  // namespace docmodel
