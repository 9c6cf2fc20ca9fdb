/*
 * Follows the icon-settings dialog's three controls as one `controls_t` and reads the answer back
 * from them. Each click changes the state the way the two options and the check box interact.
 * `current` checks the state in the order never, then "not on this page", then prompting.
 */
#include "dialogs/icon_choice.h"

namespace iconsettings_impl {
namespace {

[[maybe_unused]] constexpr char kTraceSource[] = "dialogs/IconChoice";

}  // namespace

// `in_` stays as given, for the answer after Cancel. Any value but 1 or 2 opens the controls as
// prompting.
icon_choice_t::icon_choice_t(std::int32_t in) noexcept : in_(in) {
  switch (in) {
    case choice_not_on_page:
      controls_ = {.show_prompt = true, .not_on_page = true, .not_on_page_enabled = true, .never = false};
      break;
    case choice_never:
      controls_ = {.show_prompt = false, .not_on_page = false, .not_on_page_enabled = false, .never = true};
      break;
    default:
      controls_ = {.show_prompt = true, .not_on_page = false, .not_on_page_enabled = true, .never = false};
      break;
  }
}

std::int32_t icon_choice_t::current() const noexcept {
  if (controls_.never) return choice_never;
  // 908 counts only while it is enabled. A box checked before `click_never` is still checked after
  // `click_show_prompt` re-enables it, so the answer returns to 1.
  if (controls_.not_on_page && controls_.not_on_page_enabled) return choice_not_on_page;
  return choice_prompt;
}

void icon_choice_t::click_show_prompt() noexcept {
  controls_.show_prompt = true;
  controls_.never = false;
  controls_.not_on_page_enabled = true;
}

void icon_choice_t::click_not_on_page(bool checked) noexcept {
  // A disabled check box takes no clicks; a stray notification must not change the answer.
  if (!controls_.not_on_page_enabled) return;
  controls_.not_on_page = checked;
}

// 908 keeps its checked state while disabled, but `never` is tested first, so the answer is 2.
void icon_choice_t::click_never() noexcept {
  controls_.never = true;
  controls_.show_prompt = false;
  controls_.not_on_page_enabled = false;
}

}  // namespace iconsettings_impl
