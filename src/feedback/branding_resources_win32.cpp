/*
 * Loads the feedback icon's bitmap, strings and context menu from a resource module, and builds
 * that menu. `shape_menu` turns the state word into a list of edits, which are applied in order to
 * the menu's first popup. Extra items then go at the top of the popup, followed by a separator.
 * `describe_menu` reads a menu back as a list of entries. Each loader returns an empty result for
 * a null module.
 */
#include "feedback/branding_resources_win32.h"

#include "platform/utf.h"
#include "tracecore/trace.h"

namespace feedback {

using platform::win32::unique_gdi;
using platform::win32::unique_menu;

unique_gdi load_feedback_image(HMODULE resources) {
  if (!resources) return {};
  // A width and height of 0 with LR_CREATEDIBSECTION load the bitmap at its own size as a DIB
  // section.
  return unique_gdi(::LoadImageW(resources, MAKEINTRESOURCEW(kFeedbackImageId), IMAGE_BITMAP, 0, 0,
                                 LR_CREATEDIBSECTION));
}

std::wstring load_text(HMODULE resources, UINT id) {
  if (!resources) return {};
  wchar_t text[512];
  // `LoadStringW` returns the character count without the terminator, and 0 when the string is
  // missing. Longer strings are cut to 511 characters by the buffer.
  const int n = ::LoadStringW(resources, id, text, static_cast<int>(std::size(text)));
  if (n <= 0) return {};
  return std::wstring(text, static_cast<std::size_t>(n));
}

unique_menu load_icon_menu(HMODULE resources) {
  if (!resources) return {};
  const LPCWSTR name = MAKEINTRESOURCEW(kIconMenuId);
  // The menu is looked up first in the neutral language, then in the user's UI language with a
  // neutral sublanguage, then by the default lookup.
  HRSRC found = ::FindResourceExW(resources, RT_MENU, name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  if (!found) {
    const LANGID ui = ::GetUserDefaultUILanguage();
    found = ::FindResourceExW(resources, RT_MENU, name, MAKELANGID(PRIMARYLANGID(ui), SUBLANG_NEUTRAL));
  }
  if (!found) found = ::FindResourceW(resources, name, RT_MENU);
  if (!found) found = ::FindResourceW(resources, RT_MENU, name);
  if (!found) return {};
  HGLOBAL loaded = ::LoadResource(resources, found);
  const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
  if (!bytes) return {};
  // The menu is built from the template bytes of the resource that was found.
  return unique_menu(::LoadMenuIndirectW(bytes));
}

namespace {

// The item is found by command id, not position. Without text, only its id changes.
void set_item(HMENU popup, unsigned target, unsigned id, const std::wstring* text) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID;
  info.wID = id;
  if (text) {
    info.fMask |= MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t*>(text->c_str());
  }
  ::SetMenuItemInfoW(popup, target, FALSE, &info);
}

// `by_position` says whether `at` is a position or a command id.
void insert_item(HMENU popup, UINT at, BOOL by_position, unsigned id, const std::wstring& text, bool checked) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE;
  info.wID = id;
  info.fState = checked ? MFS_CHECKED : 0;
  info.dwTypeData = const_cast<wchar_t*>(text.c_str());
  ::InsertMenuItemW(popup, at, by_position, &info);
}

}  // namespace

unique_menu build_icon_menu(HMODULE resources, std::uint32_t state_word, const std::wstring& domain,
                            const std::vector<extra_item_t>& extras) {
  unique_menu menu = load_icon_menu(resources);
  HMENU popup = menu ? ::GetSubMenu(menu.get(), 0) : nullptr;
  if (!popup) return {};
  const menu_shape_t shape = shape_menu(state_word);
  // Edits run in order, and each sees the menu as the earlier ones left it; an edit whose target
  // was already removed finds no item.
  for (const menu_edit_t& e : shape.edits) {
    std::wstring text;
    // A string id of 0 means no text, so a rewrite then changes only the item's id.
    if (e.text) {
      text = load_text(resources, e.text);
      if (e.format_domain) {
        text = platform::utf16_to_wide(format_with_domain(platform::wide_to_utf16(text), platform::wide_to_utf16(domain)));
      }
    }
    switch (e.kind) {
      case menu_edit_t::remove:
        ::DeleteMenu(popup, e.target, MF_BYCOMMAND);
        break;
      case menu_edit_t::insert_before:
        insert_item(popup, e.target, FALSE, e.item, text, false);
        break;
      case menu_edit_t::rewrite:
        set_item(popup, e.target, e.item, e.text ? &text : nullptr);
        break;
    }
  }
  // The default item is named by command id.
  if (shape.default_item) ::SetMenuDefaultItem(popup, *shape.default_item, FALSE);
  // Extras go at positions 0, 1, … so they keep their order above the loaded items. With two
  // extras, the separator lands at position 2.
  UINT at = 0;
  for (const extra_item_t& extra : extras) {
    insert_item(popup, at++, TRUE, extra.id, platform::utf16_to_wide(extra.text), extra.checked);
  }
  if (!extras.empty()) {
    MENUITEMINFOW separator{};
    separator.cbSize = sizeof separator;
    separator.fMask = MIIM_FTYPE;
    separator.fType = MFT_SEPARATOR;
    ::InsertMenuItemW(popup, at, TRUE, &separator);
  }
  return menu;
}

// Reads every item by position. A separator gives an entry left at its defaults. An item whose
// information cannot be read is skipped, so the list can be shorter than the item count. Texts are
// cut to the 255 characters the buffer holds.
std::vector<menu_entry_t> describe_menu(HMENU menu) {
  std::vector<menu_entry_t> items;
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
    info.dwTypeData = text;
    info.cch = static_cast<UINT>(std::size(text));
    if (!::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    menu_entry_t entry;
    if (!(info.fType & MFT_SEPARATOR)) {
      entry.id = info.wID;
      entry.text = platform::wide_to_utf16(text);
      entry.checked = (info.fState & MFS_CHECKED) != 0;
    }
    items.push_back(entry);
  }
  return items;
}

}  // namespace feedback
