// What the feedback display takes from the resource library: the image strip, the balloon and
// menu texts and the icon menu.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "feedback/menu_shaping.h"
#include "platform/win32_raii.h"

namespace feedback {

constexpr UINT kFeedbackImageId = 190;
constexpr UINT kIconMenuId = 303;

// The image strip as a DIB section (its per-pixel alpha kept); empty when the library or the
// image is missing.
platform::win32::unique_gdi load_feedback_image(HMODULE resources);

// A string resource; empty when it is missing.
std::wstring load_text(HMODULE resources, UINT id);

// The icon menu resource: language-neutral first, then the primary language of the user's
// interface language, then the default lookup, then the lookup with type and name swapped.
// Empty when the library has none.
platform::win32::unique_menu load_icon_menu(HMODULE resources);

// The icon menu loaded and its first submenu shaped for the menu state word, with the extra
// items on top. Empty when there is no menu or no first submenu.
platform::win32::unique_menu build_icon_menu(HMODULE resources, std::uint32_t state_word,
                                             const std::wstring& domain, const std::vector<extra_item_t>& extras);

// The items of a menu in order (for tests and traces).
std::vector<menu_entry_t> describe_menu(HMENU menu);

}  // namespace feedback
