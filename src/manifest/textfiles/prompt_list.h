// The don't-prompt list: the pages (and dialogs) for which the user asked not to be offered
// training again. Its file, written by the Agent on the component's behalf:
//
//   web=https://www.example.com/login      starts a web entry (dlg= a dialog entry)
//   vis=1:0                                visible (1) or hidden (other), and a count
//
// Key words compare without regard to case; the value is everything after the first "=".
// Lines without "=", starting with "=", or with another key word are ignored.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace manifests::textfiles {

struct prompt_entry_t {
  bool visible = true;
  std::int32_t count = 0;
  friend bool operator==(const prompt_entry_t&, const prompt_entry_t&) = default;
};

struct prompt_list_t {
  std::map<std::string, prompt_entry_t> web;      // by key, compared byte by byte
  std::map<std::string, prompt_entry_t> dialogs;  // read and written back, never queried
  friend bool operator==(const prompt_list_t&, const prompt_list_t&) = default;
};

// The list the lines describe. An entry is stored when the next "web" or "dlg" line starts or
// the lines end, when its key is not empty; a later entry with the same key replaces the
// earlier one. A "vis" line sets the entry started last (none: no effect); its value must
// split at ":" into exactly two parts, a number that cannot be read counting as 0.
prompt_list_t parse_prompt_list(const std::vector<std::string>& lines);

// Every dialog entry, then every web entry, each in key order: "dlg=%s" (or "web=%s") and
// "vis=%d:%d", each line ending in CR LF. An entry whose key holds a line end is left out, as
// it could not be read back.
std::string write_prompt_list(const prompt_list_t& list);

// The key of a page: the URL lower-cased, cut before its first "?", as UTF-8.
std::string prompt_key(std::u16string_view url);

}  // namespace manifests::textfiles
