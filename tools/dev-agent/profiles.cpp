/*
 * Reads the profile text file into profiles and picks the profile that a fill-in request gets.
 * parse_profiles builds the list in file order. serves_manifest decides whether a profile's tied
 * name matches a requested manifest name, and choose_profile uses it to rank tied profiles before
 * untied ones and count to an index. profile_for_trained_manifest copies a profile for a trained
 * manifest and renames its items to the dbnames of that manifest's fields. The local helpers trim
 * blanks, compare ASCII letters without case, and reduce a full manifest name to its file name.
 */
#include "dev-agent/profiles.h"

#include <algorithm>

#include "manifest/model.h"

namespace dev_agent {
namespace {

// Strips spaces and tabs at the front, and also a trailing carriage return at the back, so files
// with CRLF line ends parse the same as LF ones.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Whether the line is the keyword alone or the keyword followed by a blank.
bool starts_with_word(std::string_view line, std::string_view word) {
  // The blank check keeps words that merely begin with the keyword from being taken as it, so
  // "profiles|a|b" is read as an item line, not as a profile named "s|a|b".
  return line.starts_with(word) && (line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t');
}

bool equal_without_case(std::string_view a, std::string_view b) {
  // Only A–Z are folded, so any other byte, including each byte of a UTF-8 character, must match
  // exactly.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view file_name_of(std::string_view name) {
  // "alien|C:\m\bank.xml" becomes "C:\m\bank.xml" and then "bank.xml"; a name without a slash or
  // backslash is returned whole.
  if (name.starts_with("alien|")) name.remove_prefix(6);
  const std::size_t slash = name.find_last_of("\\/");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace

std::optional<std::vector<profile_t>> parse_profiles(std::string_view text, std::string& error) {
  std::vector<profile_t> profiles;
  std::size_t line_number = 0;
  auto fail = [&](const char* what) {
    error = "line " + std::to_string(line_number) + ": " + what;
    return std::nullopt;
  };
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // A last line without a newline is still handled, and the text then becomes empty, which ends
    // the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_number;
    if (line.empty() || line.front() == '#') continue;
    if (starts_with_word(line, "profile")) {
      // The name is whatever follows the keyword, trimmed, and may be empty; the profile starts
      // with no manifest and no items.
      profiles.push_back({std::string(trim(line.substr(7))), {}, {}});
      continue;
    }
    if (starts_with_word(line, "manifest")) {
      if (profiles.empty()) return fail("\"manifest NAME\" outside a profile");
      if (!profiles.back().manifest.empty()) return fail("a second \"manifest NAME\" in one profile");
      const std::string_view name = trim(line.substr(8));
      if (name.empty()) return fail("\"manifest\" without a name");
      profiles.back().manifest = std::string(name);
      continue;
    }
    // Only the first two bars split the line, so the value keeps any later bars: "a|b|c|d" gives
    // dbname "a", displayname "b" and value "c|d". Empty fields are allowed.
    const std::size_t first = line.find('|');
    const std::size_t second = first == std::string_view::npos ? first : line.find('|', first + 1);
    if (second == std::string_view::npos)
      return fail("expected \"profile NAME\", \"manifest NAME\" or \"dbname|displayname|value\"");
    // Items before any "profile" line go into a profile with an empty name and no manifest.
    if (profiles.empty()) profiles.push_back({});
    profiles.back().items.push_back({std::string(line.substr(0, first)),
                                     std::string(line.substr(first + 1, second - first - 1)),
                                     std::string(line.substr(second + 1))});
  }
  return profiles;
}

bool serves_manifest(std::string_view tied, std::string_view requested) {
  if (tied.empty()) return true;
  if (equal_without_case(tied, requested)) return true;
  // A name with a folder in it names one file; only a bare file name matches by file name.
  if (tied.find_first_of("\\/") != std::string_view::npos) {
    std::string_view bare = requested;
    if (bare.starts_with("alien|") && !tied.starts_with("alien|")) bare.remove_prefix(6);
    return equal_without_case(tied, bare);
  }
  // A bare file name such as "bank.xml" serves "C:\m\bank.xml" and "alien|D:\x\BANK.XML" alike.
  return equal_without_case(tied, file_name_of(requested));
}

const profile_t* choose_profile(const std::vector<profile_t>& profiles, std::string_view manifest, int index) {
  if (index < -1) return nullptr;
  // -1 and 0 both select the first serving profile.
  std::size_t wanted = index == -1 ? 0 : static_cast<std::size_t>(index);
  // The profiles tied to the manifest come first, then those tied to none.
  for (bool tied : {true, false}) {
    for (const profile_t& p : profiles) {
      // The first pass keeps only tied profiles that serve the manifest, the second only untied
      // ones. With A (bank.xml), B (untied), C (bank.xml) and a request for bank.xml, index 1
      // gives C and index 2 gives B.
      if (p.manifest.empty() == tied || !serves_manifest(p.manifest, manifest)) continue;
      // The count runs down across both passes, so an index past the tied profiles continues into
      // the untied ones.
      if (wanted-- == 0) return &p;
    }
  }
  return nullptr;
}

std::optional<profile_t> profile_for_trained_manifest(const profile_t& source, const manifests::manifest& m,
                                                      const std::string& manifest_name, std::string& problem) {
  for (const manifests::form& f : m.forms) {
    const manifests::field* password = nullptr;
    const manifests::field* user = nullptr;
    for (const manifests::field& field : f.fields) {
      // Fields without useit are ignored; the first password field and the first non-password edit
      // field are kept.
      if (!field.useit) continue;
      if (field.password && !password) password = &field;
      if (!field.password && field.type == manifests::ft_edit && !user) user = &field;
    }
    // A form without a password field is skipped even when it has a user-name field; only the
    // first form with one is used.
    if (!password) continue;
    profile_t out = source;
    out.manifest = manifest_name;
    for (profile_item_t& item : out.items) {
      if (item.dbname == "password") item.dbname = password->dbname;
      else if (item.dbname == "username" && user) item.dbname = user->dbname;
    }
    return out;
  }
  problem = "no form of the manifest has a password field to fill";
  return std::nullopt;
}

}  // namespace dev_agent
