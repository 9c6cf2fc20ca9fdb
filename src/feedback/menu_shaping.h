// The icon menu as data: the item ids of the menu template, the commands they stand for, and
// the edits that shape the template for the state of the page and the installation. The window
// side applies the edits to a loaded menu; tests apply them to a list of items.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vocabulary/window_vocabulary.h"

namespace feedback {

// Items of the menu template and the items the shaping puts in.
enum menu_item_t : unsigned {
  item_help = 32783,
  item_start_flm = 32784,
  item_add_profile = 32785,
  item_edit_profile = 32786,
  item_train_password_change = 32787,
  item_no_action = 35000,
  item_dont_prompt_global = 35001,
  item_dont_prompt_site = 35002,
  item_dashboard = 35003,
  item_icon_settings = 35004,
  item_request_fillin = 35005,
};

// Texts of the items the shaping writes (string resources of the resource library).
enum menu_text_t : unsigned {
  text_no_action = 40000,
  text_add_logon = 40001,
  text_dont_prompt_global = 40006,
  text_dont_prompt_site = 40128,
  text_request_fillin = 40135,
  text_edit_logon = 40136,
  text_add_logon_for_domain = 40137,  // a format around the page's web domain name
  text_dashboard = 40138,
  text_icon_settings = 40139,
  text_train_password_change = 40147,
  text_add_another_logon = 40148,
};

// Bits of the menu state word that the message window answers.
using menu_state_bit_t = vocabulary::menu_state_bit;
using enum vocabulary::menu_state_bit;

constexpr unsigned extra_item_first = 29014;
constexpr unsigned extra_item_last = 29513;
constexpr int command_double_click = vocabulary::menu_icon_double_click;

// The command posted to the message window for a chosen item; none for an unknown item.
std::optional<int> command_for_item(unsigned item) noexcept;

// One edit of the menu. Texts are string ids, except for the formatted text of the add-logon
// item with the domain (format_domain set: the string is a format around the domain).
struct menu_edit_t {
  enum kind_t { remove, insert_before, rewrite } kind = remove;
  unsigned target = 0;  // the item removed, rewritten or inserted before
  unsigned item = 0;    // the new item's id (insert_before, rewrite)
  unsigned text = 0;    // its text's string id (0: the text stays)
  bool format_domain = false;
  friend bool operator==(const menu_edit_t&, const menu_edit_t&) = default;
};

struct menu_shape_t {
  std::vector<menu_edit_t> edits;       // in order
  std::optional<unsigned> default_item;  // made the default (bold) item
};

menu_shape_t shape_menu(std::uint32_t state_word);

// An entry placed at the top of the menu before it opens, followed by a separator.
struct extra_item_t {
  std::u16string text;
  unsigned id = 0;  // extra_item_first .. extra_item_last
  bool checked = false;
};

// A menu as a flat list of items, for the shaping's tests and for describing a real menu.
struct menu_entry_t {
  unsigned id = 0;  // 0: a separator
  std::u16string text;
  bool checked = false;
  friend bool operator==(const menu_entry_t&, const menu_entry_t&) = default;
};

// Applies the edits to a list of entries; texts come from `text_of` (the string id's text, the
// domain already put in for a formatted one).
template <class TextOf>
void apply_edits(std::vector<menu_entry_t>& menu, const std::vector<menu_edit_t>& edits, TextOf&& text_of) {
  auto find = [&](unsigned id) {
    for (auto it = menu.begin(); it != menu.end(); ++it) {
      if (it->id == id) return it;
    }
    return menu.end();
  };
  for (const menu_edit_t& e : edits) {
    auto at = find(e.target);
    if (at == menu.end()) continue;
    switch (e.kind) {
      case menu_edit_t::remove:
        menu.erase(at);
        break;
      case menu_edit_t::insert_before:
        menu.insert(at, menu_entry_t{e.item, text_of(e), false});
        break;
      case menu_edit_t::rewrite:
        at->id = e.item;
        if (e.text) at->text = text_of(e);
        break;
    }
  }
}

// Puts the domain into a format's first "%s"; a format without one is used as it stands.
std::u16string format_with_domain(std::u16string_view format, std::u16string_view domain);

}  // namespace feedback
