// What the icon-settings dialog answers: whether the component keeps prompting for training
// (0), not on this page (1) or never (2), followed through the user's clicks. The answer is
// always what the controls show when the user presses OK.
#pragma once

#include <cstdint>

namespace iconsettings_impl {

enum choice_t : std::int32_t {
  choice_prompt = 0,       // 907 checked, 908 unchecked
  choice_not_on_page = 1,  // 907 checked, 908 checked
  choice_never = 2,        // 909 checked, 908 disabled
};

// How the three controls look.
struct controls_t {
  bool show_prompt = false;  // 907 checked
  bool not_on_page = false;  // 908 checked
  bool not_on_page_enabled = false;
  bool never = false;        // 909 checked

  bool operator==(const controls_t&) const = default;
};

class icon_choice_t {
 public:
  // The dialog opens with `in`; a value other than 1 and 2 is shown, and answered, as 0.
  explicit icon_choice_t(std::int32_t in) noexcept;

  controls_t controls() const noexcept { return controls_; }
  std::int32_t current() const noexcept;

  // A click on 907: prompting again, "not on this page" available and kept as it was.
  void click_show_prompt() noexcept;
  // A click on 908, which the check box has already turned to `checked`.
  void click_not_on_page(bool checked) noexcept;
  // A click on 909: never, "not on this page" unavailable.
  void click_never() noexcept;

  // The answer: the current choice for OK, the value the dialog was opened with otherwise.
  std::int32_t answer(bool ok) const noexcept { return ok ? current() : in_; }

 private:
  std::int32_t in_;
  controls_t controls_;
};

}  // namespace iconsettings_impl
