/*
 * Splits a path into a root that ".." cannot climb past and the segments after it, resolves "."
 * and ".." over those segments, refuses segments the file system would reinterpret, and compares
 * the rebuilt paths one folded character at a time. path_kind turns away the device namespaces
 * before any splitting. split_root recognises a drive, share or single-separator root, and
 * lexically_normal_path joins what is left with "\". path_is_below normalises both sides and then
 * tests for a folded prefix that ends at a separator.
 */
#include "platform/paths.h"

#include <algorithm>
#include <array>
#include <vector>

namespace platform {
namespace {

bool is_separator(char16_t c) noexcept { return c == u'\\' || c == u'/'; }

bool is_drive_letter(char16_t c) noexcept { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Lengths are compared first, so the per-character comparison never reads past the shorter view;
// both sides go through the same fold_path_char.
bool same_folded(std::u16string_view a, std::u16string_view b) noexcept {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char16_t x, char16_t y) { return fold_path_char(x) == fold_path_char(y); });
}

// The names Windows keeps for devices in every folder, with or without an extension.
bool is_reserved_device_name(std::u16string_view segment) noexcept {
  static constexpr std::array<std::u16string_view, 6> kNames = {u"con", u"prn", u"aux", u"nul", u"conin$", u"conout$"};
  // The stem is everything before the first dot, so "nul.txt" and "NUL" both match; with no dot,
  // find gives npos and substr keeps the whole segment.
  std::u16string_view stem = segment.substr(0, segment.find(u'.'));
  for (std::u16string_view name : kNames)
    if (same_folded(stem, name)) return true;
  // COM or LPT followed by exactly one ASCII digit: "lpt1" has size 4 and stem[3] is '1'.
  if (stem.size() == 4 && stem[3] >= u'0' && stem[3] <= u'9' &&
      (same_folded(stem.substr(0, 3), u"com") || same_folded(stem.substr(0, 3), u"lpt")))
    return true;
  return false;
}

// Where a path starts: what ".." can never take back, and the rest of the path after it.
struct split_root_t {
  std::u16string root;  // "C:\", "\\server\share", "\", "C:" or ""
  std::u16string_view rest;
  bool ok = true;  // false: a network path without its share
};

split_root_t split_root(std::u16string_view path) {
  split_root_t out;
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // \\server\share: both names belong to the root.
    std::size_t at = 2;
    // The server name, then the share name. Each pass takes the run up to the next separator and
    // steps over it, so "\\srv\sh\x" gives "srv" and "sh" and leaves the rest at "x".
    std::u16string names[2];
    for (auto& name : names) {
      std::size_t end = at;
      while (end < path.size() && !is_separator(path[end])) ++end;
      name.assign(path.substr(at, end - at));
      // At the end of the path, at stays at the size, so "\\srv" yields an empty share name and ok
      // becomes false.
      at = end < path.size() ? end + 1 : end;
    }
    out.ok = !names[0].empty() && !names[1].empty();
    // The root is rebuilt with backslashes whatever the input used, so "//srv/sh" becomes
    // "\\srv\sh".
    out.root = u"\\\\" + names[0] + u"\\" + names[1];
    out.rest = path.substr(std::min(at, path.size()));
    return out;
  }
  if (path.size() >= 2 && is_drive_letter(path[0]) && path[1] == u':') {
    // "C:x" is relative to drive C's current folder and keeps the root "C:"; "C:\x" gets the root
    // "C:\".
    const bool rooted = path.size() >= 3 && is_separator(path[2]);
    out.root.assign(path.substr(0, 2));
    if (rooted) out.root.push_back(u'\\');
    out.rest = path.substr(rooted ? 3 : 2);
    return out;
  }
  // A single leading separator is the root of the current drive.
  if (!path.empty() && is_separator(path[0])) {
    out.root = u"\\";
    out.rest = path.substr(1);
    return out;
  }
  out.rest = path;
  return out;
}

// A folder that can contain something: rooted at a drive, a share or the root of a drive.
bool is_rooted(std::u16string_view normal) noexcept {
  // "C:" alone, "C:dir" or a relative path is not rooted, so path_is_below refuses a folder whose
  // meaning depends on the current folder.
  if (normal.size() >= 3 && is_drive_letter(normal[0]) && normal[1] == u':' && normal[2] == u'\\') return true;
  return !normal.empty() && normal[0] == u'\\';
}

}  // namespace

char16_t fold_path_char(char16_t c) noexcept {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // Latin-1 capitals 0xC0 to 0xDE sit 32 below their small letters; 0xD7 is the multiplication
  // sign, which has no small form.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

path_kind_t path_kind(std::u16string_view path) noexcept {
  // Two leading separators: followed by "?" or "." alone or before a separator it is a device
  // path, so "\\?x" falls through to network.
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // "\\?\", "\\.\" and the NT form "\??\" reach devices and the raw namespaces.
    if (path.size() >= 3 && (path[2] == u'?' || path[2] == u'.') && (path.size() == 3 || is_separator(path[3])))
      return path_kind_t::device;
    return path_kind_t::network;
  }
  if (path.size() >= 4 && is_separator(path[0]) && path[1] == u'?' && path[2] == u'?' && is_separator(path[3]))
    return path_kind_t::device;
  return path_kind_t::local;
}

std::optional<std::u16string> lexically_normal_path(std::u16string_view path) {
  if (path_kind(path) == path_kind_t::device) return std::nullopt;
  split_root_t split = split_root(path);
  if (!split.ok) return std::nullopt;
  std::vector<std::u16string_view> segments;
  std::u16string_view rest = split.rest;
  // Each pass cuts one segment up to the next separator and drops it together with that separator;
  // doubled separators give empty segments, which vanish like ".".
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    std::u16string_view segment = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (segment.empty() || segment == u".") continue;
    if (segment == u"..") {
      // A ".." with nothing left to take back would climb above the root: "C:\..\x" gives nothing
      // rather than "C:\x".
      if (segments.empty()) return std::nullopt;
      segments.pop_back();
      continue;
    }
    // The segment is not empty here, so back() is defined; "..." and "a " are refused because
    // Windows would trim them.
    if (segment.back() == u'.' || segment.back() == u' ') return std::nullopt;
    if (is_reserved_device_name(segment)) return std::nullopt;
    segments.push_back(segment);
  }
  std::u16string out = split.root;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    // A separator goes before every segment but the first, which gets one only when the root does
    // not already end in "\" or ":". Root "C:" with "a" and "b" gives "C:a\b"; root "\\srv\sh"
    // gives "\\srv\sh\a\b".
    if (i > 0 || (!out.empty() && out.back() != u'\\' && out.back() != u':')) out.push_back(u'\\');
    out.append(segments[i]);
  }
  return out;
}

bool path_is_below(std::u16string_view path, std::u16string_view folder) {
  std::optional<std::u16string> p = lexically_normal_path(path);
  std::optional<std::u16string> f = lexically_normal_path(folder);
  if (!p || !f || !is_rooted(*f)) return false;
  // The trailing "\" keeps "C:\ab" out of "C:\a", since it is compared with "C:\a\"; a drive root
  // such as "C:\" already ends in one.
  if (f->back() != u'\\') f->push_back(u'\\');
  // Strictly longer, so the folder itself (at most as long as the folder with its "\") is never
  // below it.
  return p->size() > f->size() && same_folded(std::u16string_view(*p).substr(0, f->size()), *f);
}

}  // namespace platform
