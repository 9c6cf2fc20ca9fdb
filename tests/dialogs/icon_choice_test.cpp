/*
 * Tests icon_choice_t, the state behind the icon settings dialog's three controls, without a
 * window. Each case opens it with a stored value and applies a sequence of clicks. It then
 * compares controls() with the expected check and enable states, and answer(true) and
 * answer(false) with what OK and Cancel are to return. icon_settings_test drives the real dialog
 * through similar cases.
 */
#include "dialogs/icon_choice.h"

#include <gtest/gtest.h>

#include <vector>

namespace iconsettings_impl {
namespace {

// A click on one of the three controls; for 908 the state the check box turned to.
enum class click_t { show_prompt, check_not_on_page, clear_not_on_page, never };

// ok is what answer(true) must return, cancel what answer(false) must; in every row cancel is the
// opening value in, even one the controls cannot show.
struct choice_case_t {
  const char* what;
  std::int32_t in;
  std::vector<click_t> clicks;
  controls_t shown;  // after the clicks
  std::int32_t ok;
  std::int32_t cancel;
};

// The states that the values 0, 1 and 2 open with; any other value, negative ones included, opens
// as kPrompt.
constexpr controls_t kPrompt{.show_prompt = true, .not_on_page = false, .not_on_page_enabled = true, .never = false};
constexpr controls_t kNotHere{.show_prompt = true, .not_on_page = true, .not_on_page_enabled = true, .never = false};
constexpr controls_t kNever{.show_prompt = false, .not_on_page = false, .not_on_page_enabled = false, .never = true};

// Maps a test click onto icon_choice_t's handlers; checking and clearing the not-on-page box both
// go to click_not_on_page with the box's new state.
void apply(icon_choice_t& choice, click_t click) {
  switch (click) {
    case click_t::show_prompt: choice.click_show_prompt(); break;
    case click_t::check_not_on_page: choice.click_not_on_page(true); break;
    case click_t::clear_not_on_page: choice.click_not_on_page(false); break;
    case click_t::never: choice.click_never(); break;
  }
}

// Rows worth noting: the never choice disables the not-on-page box but keeps its check, so
// choosing the prompt again answers 1; and a not-on-page click while that box is disabled leaves
// everything as it was.
TEST(IconChoice, OpensAsTheValueSaysFollowsTheClicksAndAnswersWhatTheControlsShow) {
  const choice_case_t kCases[] = {
      {.what = "opened with 0", .in = 0, .clicks = {}, .shown = kPrompt, .ok = 0, .cancel = 0},
      {.what = "opened with 1", .in = 1, .clicks = {}, .shown = kNotHere, .ok = 1, .cancel = 1},
      {.what = "opened with 2: never, 908 disabled", .in = 2, .clicks = {}, .shown = kNever, .ok = 2, .cancel = 2},
      {.what = "another value is shown and answered as 0, Cancel gives it back",
       .in = 7, .clicks = {}, .shown = kPrompt, .ok = 0, .cancel = 7},
      {.what = "a negative value likewise", .in = -1, .clicks = {}, .shown = kPrompt, .ok = 0, .cancel = -1},
      {.what = "checking 908 answers 1 at OK, Cancel keeps 0",
       .in = 0, .clicks = {click_t::check_not_on_page}, .shown = kNotHere, .ok = 1, .cancel = 0},
      {.what = "clearing 908 answers 0, not 1",
       .in = 1, .clicks = {click_t::clear_not_on_page}, .shown = kPrompt, .ok = 0, .cancel = 1},
      {.what = "checking and clearing 908 again answers 0",
       .in = 0, .clicks = {click_t::check_not_on_page, click_t::clear_not_on_page}, .shown = kPrompt, .ok = 0,
       .cancel = 0},
      {.what = "909 answers 2 and disables 908, keeping its check",
       .in = 1, .clicks = {click_t::never},
       .shown = {.show_prompt = false, .not_on_page = true, .not_on_page_enabled = false, .never = true},
       .ok = 2, .cancel = 1},
      {.what = "907 after 909 enables 908 again and, as it is checked, answers 1",
       .in = 0, .clicks = {click_t::check_not_on_page, click_t::never, click_t::show_prompt}, .shown = kNotHere,
       .ok = 1, .cancel = 0},
      {.what = "907 after opening with 2 answers 0",
       .in = 2, .clicks = {click_t::show_prompt}, .shown = kPrompt, .ok = 0, .cancel = 2},
      {.what = "a click reported by the disabled 908 changes nothing",
       .in = 2, .clicks = {click_t::check_not_on_page}, .shown = kNever, .ok = 2, .cancel = 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // A fresh object per row, so no click carries over from the previous case.
    icon_choice_t choice(c.in);
    for (click_t click : c.clicks) apply(choice, click);
    EXPECT_EQ(choice.controls(), c.shown);
    // Both answers are asked of the same object, so answer(true) must not change what
    // answer(false) returns.
    EXPECT_EQ(choice.answer(true), c.ok);
    EXPECT_EQ(choice.answer(false), c.cancel);
  }
}

}  // namespace
}  // namespace iconsettings_impl
