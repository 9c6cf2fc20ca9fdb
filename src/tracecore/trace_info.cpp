/*
 * Builds the category listing that gettraceinfo returns, parses settraceinfo texts into a request,
 * and turns a request into the mask to write. One category table drives both directions:
 * traceinfo_text prints each bit with its description, and parse_token accepts either a number or
 * a description compared case-insensitively in ASCII. apply_settrace reads no state of its own, so
 * the caller supplies the current and previous masks.
 */
#include "tracecore/trace_info.h"

#include <cstdio>

#include "platform/utf.h"
#include "tracecore/trace.h"

namespace tracecore {

namespace {

constexpr category_info_t kCategories[] = {
    {cat_none, "do not trace"},
    {cat_all, "trace all"},
    {cat_restore, "restore to the point befere last set"},
    {cat_fbwin_alien, "fbwin: alien messages"},
    {cat_fbwin_alien_quiet, "fbwin: alien messages wo/ WM_NCHITTEST, WM_SETCURSOR"},
    {cat_fbwin_hook_nopos, "fbwin: messages tranfered from hook wo/ Pos messages"},
    {cat_fbwin_hook_all, "fbwin: messages tranfered from hook all"},
    {cat_fbwin_class, "fbwin: class"},
    {cat_fbwin_prefix, "fbwin: trace prefix wls+owner"},
    {cat_fbwin_timers, "fbwin: timers"},
    {cat_detection, "IE: detection"},
    {cat_formmatch, "IE: form match"},
    {cat_winpos_pre, "as usual no: windowchangepos (pre-handler) and IEevents"},
    {cat_winpos_post, "as usual no: windowchangepos (post-handler) and IEevents"},
    {cat_cache, "as usual no: cache internals call"},
    {cat_balloon, "as usual no: show balloon"},
    {cat_drawing, "as usual no: FBI drawing, and show balloon pos, mouse"},
    {cat_mdi, "as usual no: MDI calls"},
};

std::string_view trim(std::string_view s) noexcept {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Strips the "..#" and "#.." frame that traceinfo_text puts around the component name, so a key
// copied from that listing still matches. For example, "..# name #.." yields "name".
std::string_view unframe(std::string_view key) noexcept {
  if (key.size() >= 6 && key.substr(0, 3) == "..#" && key.substr(key.size() - 3) == "#..")
    return trim(key.substr(3, key.size() - 6));
  return key;
}

std::optional<std::uint32_t> parse_number(std::string_view s) noexcept {
  int base = 10;
  // A bare "0x" is not taken as hex, because the size must exceed 2. It then fails as decimal,
  // since 'x' is not a digit.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * std::uint64_t(base) + std::uint64_t(d);
    // The range check runs after every digit, and the 64-bit accumulator cannot wrap before it.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return std::uint32_t(v);
}

std::optional<std::uint32_t> parse_token(std::string_view token) noexcept {
  // For example, "0x00800000" and "ie: DETECTION" both give cat_detection.
  if (auto n = parse_number(token)) return n;
  for (const auto& c : kCategories)
    if (platform::iequals_ascii(token, c.description)) return c.bit;
  return std::nullopt;
}

// The mask a value names, counting the tokens it did not understand.
std::uint32_t parse_value(std::string_view value, std::size_t& unknown) {
  std::uint32_t mask = 0;
  while (true) {
    auto bar = value.find('|');
    // Empty tokens, as in "a||b" or after a trailing bar, are skipped rather than counted as
    // unknown.
    std::string_view token = trim(value.substr(0, bar));
    if (!token.empty()) {
      if (auto bit = parse_token(token)) mask |= *bit;
      else ++unknown;
    }
    if (bar == std::string_view::npos) break;
    value.remove_prefix(bar + 1);
  }
  return mask;
}

}  // namespace

std::span<const category_info_t> categories() noexcept { return kCategories; }

std::string traceinfo_text(std::string_view component) {
  std::string out = "..#";
  out.append(component).append("#..\n");
  char line[16];
  for (const auto& c : kCategories) {
    // Each line is the bit as "0x" plus eight upper-case digits, then '=' and the description,
    // e.g. "0x08000000=as usual no: cache internals call".
    std::snprintf(line, sizeof line, "0x%08X=", unsigned(c.bit));
    out.append(line).append(c.description).append("\n");
  }
  return out;
}

settrace_request_t parse_settraceinfo(std::string_view text, std::string_view component) {
  settrace_request_t all_request, own_request;
  bool have_own = false;
  while (!text.empty()) {
    auto end = text.find_first_of(";\r\n");
    std::string_view entry = text.substr(0, end);
    // Skips past the separator, so CR LF leaves an empty entry that is then ignored for lacking
    // '='.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = unframe(trim(entry.substr(0, eq)));
    std::string_view value = entry.substr(eq + 1);
    // A later "all" entry that names a switch replaces the action of an earlier one. An entry
    // naming none of the three switches leaves the action unchanged.
    if (platform::iequals_ascii(key, "all")) {
      std::size_t unknown = 0;
      std::uint32_t m = parse_value(value, unknown);
      all_request.unknown_tokens += unknown;
      // The three switches act in this order of precedence; other bits mean nothing for "all".
      if (m & cat_none) all_request.action = settrace_request_t::clear;
      else if (m & cat_all) all_request.action = settrace_request_t::set_all;
      else if (m & cat_restore) all_request.action = settrace_request_t::restore;
    } else if (platform::iequals_ascii(key, component)) {
      std::size_t unknown = 0;
      // A later component entry replaces the mask of an earlier one, while unknown-token counts
      // add up across all entries.
      own_request.mask = parse_value(value, unknown);
      own_request.unknown_tokens += unknown;
      own_request.action = settrace_request_t::set_mask;
      have_own = true;
    }
  }
  // Any "all" switch wins over a component entry, and the request returned carries the unknown
  // tokens from both kinds of entry.
  if (all_request.action != settrace_request_t::none) {
    all_request.unknown_tokens += own_request.unknown_tokens;
    return all_request;
  }
  if (have_own) own_request.unknown_tokens += all_request.unknown_tokens;
  else own_request.unknown_tokens = all_request.unknown_tokens;
  return own_request;
}

mask_change_t apply_settrace(const settrace_request_t& r, std::uint32_t current,
                             std::optional<std::uint32_t> previous) noexcept {
  mask_change_t c;
  switch (r.action) {
    case settrace_request_t::none:
      c.mask = current;
      c.result = int(current);
      return c;
    case settrace_request_t::clear:
      c.mask = 0;
      break;
    case settrace_request_t::set_all:
      c.mask = 0xFFFFFFFFu;
      break;
    case settrace_request_t::restore:
      // If this process has made no earlier change, restore keeps the current mask.
      c.mask = previous.value_or(current);
      break;
    case settrace_request_t::set_mask:
      c.write = true;
      c.mask = r.mask;
      c.result = int(r.mask);
      return c;
  }
  c.write = true;
  // The three switches report -1, whereas a component entry reports the mask it wrote.
  c.result = -1;
  return c;
}

}  // namespace tracecore
