/*
 * Converts between the lines of the don't-prompt file and two keyed maps, and derives a page's key
 * from its URL. Parsing keeps one pending entry; each web or dlg line stores that entry and then
 * starts a new one, so a later duplicate key wins.
 */
#include "manifest/textfiles/prompt_list.h"

#include <cstdio>

#include "manifest/textfiles/text_lines.h"
#include "platform/utf.h"

namespace manifests::textfiles {

namespace {

enum class which_t { none, web, dialog };

}  // namespace

prompt_list_t parse_prompt_list(const std::vector<std::string>& lines) {
  prompt_list_t list;
  which_t which = which_t::none;
  std::string key;
  prompt_entry_t entry;
  // Runs before each new start line and once after the last line, so the final entry is not lost.
  auto store = [&] {
    if (which == which_t::none || key.empty()) return;
    (which == which_t::web ? list.web : list.dialogs)[key] = entry;
  };
  for (const std::string& line : lines) {
    std::size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string word = platform::ascii_lower(std::string_view(line).substr(0, eq));
    std::string_view value = std::string_view(line).substr(eq + 1);
    if (word == "web" || word == "dlg") {
      store();
      which = word == "web" ? which_t::web : which_t::dialog;
      key = std::string(value);
      // A start line without a vis line yields a visible entry with count 0.
      entry = prompt_entry_t{};
    } else if (word == "vis") {
      if (which == which_t::none) continue;
      std::size_t colon = value.find(':');
      // "1:5" gives visible with count 5, and "2:5" gives hidden. "1:2:3" has a second colon, so
      // the line is skipped.
      if (colon == std::string_view::npos || value.find(':', colon + 1) != std::string_view::npos) continue;
      entry.visible = number_in_text(value.substr(0, colon)) == 1;
      entry.count = number_in_text(value.substr(colon + 1));
    }
  }
  store();
  return list;
}

std::string write_prompt_list(const prompt_list_t& list) {
  std::string out;
  auto write = [&out](const char* word, const std::map<std::string, prompt_entry_t>& map) {
    for (const auto& [key, entry] : map) {
      // A key with a line end would come back as other lines, or as none.
      if (key.find_first_of("\r\n") != std::string::npos) continue;
      out += word;
      out += '=';
      out += key;
      out += "\r\n";
      char vis[40];
      // 40 bytes hold "vis=", two ints of at most 11 characters each, the colon, CR LF and the
      // terminator.
      std::snprintf(vis, sizeof vis, "vis=%d:%d\r\n", entry.visible ? 1 : 0, static_cast<int>(entry.count));
      out += vis;
    }
  };
  write("dlg", list.dialogs);
  write("web", list.web);
  return out;
}

std::string prompt_key(std::u16string_view url) {
  std::u16string lower = platform::ascii_lower(url);
  std::size_t query = lower.find(u'?');
  if (query != std::u16string::npos) lower.resize(query);
  return platform::utf16_to_utf8(lower);
}

}  // namespace manifests::textfiles
