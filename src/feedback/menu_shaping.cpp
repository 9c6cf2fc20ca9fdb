/*
 * Maps menu item ids to commands and turns the message window's state word into an ordered list of
 * edits on the menu template. shape_menu tests the bits by priority: a trained page first, then a
 * password change, then enrolled fingers, each with a variant for personal or managed
 * installations, and it also picks the default item. Edits depend on their order, since an edit
 * whose target an earlier edit removed or renamed is skipped when applied.
 */
#include "feedback/menu_shaping.h"

namespace feedback {

// Ids in extra_item_first..extra_item_last pass through unchanged, e.g. 29100 gives 29100;
// anything else, including 0 from a dismissed menu, gives none.
std::optional<int> command_for_item(unsigned item) noexcept {
  switch (item) {
    case item_add_profile: return vocabulary::menu_add_profile;
    case item_edit_profile: return vocabulary::menu_edit_profile;
    case item_start_flm: return vocabulary::menu_logon_manager;
    case item_help: return vocabulary::menu_help;
    case item_train_password_change: return vocabulary::menu_train_with_password;
    case item_no_action: return vocabulary::menu_separator;
    case item_dont_prompt_global: return vocabulary::menu_dont_prompt_global;
    case item_dont_prompt_site: return vocabulary::menu_dont_prompt_local;
    case item_dashboard: return vocabulary::menu_dashboard;
    case item_icon_settings: return vocabulary::menu_icon_settings;
    case item_request_fillin: return vocabulary::menu_request_fillin;
    default: break;
  }
  if (item >= extra_item_first && item <= extra_item_last) return static_cast<int>(item);
  return std::nullopt;
}

menu_shape_t shape_menu(std::uint32_t s) {
  const bool trained = (s & state_page_trained) != 0;
  const bool fingers = (s & state_fingers_enrolled) != 0;
  const bool personal_or_managed = (s & (state_personal_mode | state_managed)) != 0;
  const bool password_change = (s & state_password_change) != 0;
  using e = menu_edit_t;
  menu_shape_t shape;
  auto& out = shape.edits;
  // A trained page outside personal or managed mode keeps the template as it is.
  if (trained) {
    if (personal_or_managed) {
      // Edit is removed first and then inserted again before add, so it ends up below request
      // fill-in and above the renamed add item.
      out.push_back({e::remove, item_edit_profile});
      out.push_back({e::insert_before, item_add_profile, item_request_fillin, text_request_fillin});
      out.push_back({e::insert_before, item_add_profile, item_edit_profile, text_edit_logon});
      out.push_back({e::rewrite, item_add_profile, item_add_profile, text_add_another_logon});
      out.push_back({e::insert_before, item_help, item_dashboard, text_dashboard});
      out.push_back({e::remove, item_start_flm});
      shape.default_item = item_request_fillin;
    }
    return shape;
  }
  if (password_change) {
    if (fingers) {
      out.push_back({e::rewrite, item_add_profile, item_train_password_change, text_train_password_change});
      shape.default_item = item_train_password_change;
    } else {
      out.push_back({e::rewrite, item_add_profile, item_no_action, text_no_action});
      shape.default_item = item_no_action;
    }
    out.push_back({e::rewrite, item_edit_profile, item_dashboard, text_dashboard});
    out.push_back({e::remove, item_start_flm});
    return shape;
  }
  if (fingers) {
    if (personal_or_managed) {
      // format_domain marks this text as a format around the page's domain.
      out.push_back({e::rewrite, item_add_profile, item_add_profile, text_add_logon_for_domain, true});
      out.push_back({e::insert_before, item_edit_profile, item_dashboard, text_dashboard});
      out.push_back({e::insert_before, item_help, item_icon_settings, text_icon_settings});
      shape.default_item = item_add_profile;
      // Dashboard was already inserted before item_edit_profile, so removing edit afterwards
      // leaves dashboard in its place.
      out.push_back({e::remove, item_edit_profile});
      out.push_back({e::remove, item_start_flm});
    } else {
      out.push_back({e::rewrite, item_add_profile, item_add_profile, text_add_logon});
    }
  } else if (!personal_or_managed) {
    // Without fingers and outside those modes, add becomes the inert no-action item.
    out.push_back({e::rewrite, item_add_profile, item_no_action, text_no_action});
  } else {
    out.push_back({e::remove, item_add_profile});
    out.push_back({e::remove, item_help});
    out.push_back({e::remove, item_edit_profile});
    out.push_back({e::remove, item_start_flm});
  }
  // Outside personal or managed mode, edit becomes global don't-prompt and site don't-prompt is
  // inserted before that new id.
  if (!personal_or_managed) {
    out.push_back({e::rewrite, item_edit_profile, item_dont_prompt_global, text_dont_prompt_global});
    out.push_back({e::insert_before, item_dont_prompt_global, item_dont_prompt_site, text_dont_prompt_site});
    out.push_back({e::remove, item_start_flm});
  }
  return shape;
}

// Only the first %s is replaced, e.g. u"A %s B" with u"x" gives u"A x B"; any later %s stays as
// written.
std::u16string format_with_domain(std::u16string_view format, std::u16string_view domain) {
  std::u16string out(format);
  const auto at = out.find(u"%s");
  if (at != std::u16string::npos) out.replace(at, 2, domain);
  return out;
}

}  // namespace feedback
