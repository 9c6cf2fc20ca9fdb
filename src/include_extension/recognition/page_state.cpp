#include "include_extension/recognition/page_state.h"

#include <cstdio>
#include <tuple>

namespace qvext::recognition {
namespace {

struct option_name_t {
  std::uint16_t bits;
  const char* name;
};

// In the order the option text lists them.
constexpr option_name_t kOptionNames[] = {
    {0x0400, "zekmani"}, {0x0800, "zemmani"}, {0x0200, "automa"}, {0x0100, "manual"},   {0x0010, "pchange"},
    {0x0020, "caption"}, {0x0044, "urlSDU"},  {0x0042, "urlDU"},  {0x0041, "urlD"},     {0x0048, "urlExact"},
    {0x0080, "process"}, {0x2000, "content"}, {0x1000, "moreflds"},
};

// A candidate whose address says it belongs to the form's site (or whose caption matched) may
// carry "moreflds"; a process kind other than 0 and 1 must then be 3.
bool qualifies_for_most_fields(const candidate_t& c) noexcept {
  bool by_address = (c.url_match >= 3 && c.url_match <= 6) || (c.url_match == 1 && (c.caption & 1));
  bool by_process = c.process_kind == 0 || c.process_kind == 1 || c.process_kind == 3;
  return by_address && by_process;
}

}  // namespace

void page_state_t::reset() {
  page_host.clear();
  manifests.clear();
  candidates.clear();
  recognized.clear();
  state_flags = 1;
  summary = control_summary_t{};
}

std::uint16_t option_word(const candidate_t& c) noexcept {
  std::uint16_t word = (c.flags & cf_alien) ? 0x0800 : 0x0400;
  word |= (c.flags & cf_manual) ? 0x0100 : 0x0200;
  if (c.flags & cf_pchange) word |= 0x0010;
  if (c.caption & 1) word |= 0x0020;
  switch (c.url_match) {
    case 3: word |= 0x48; break;
    case 4: word |= 0x44; break;
    case 5: word |= 0x42; break;
    case 6: word |= 0x41; break;
    default: break;
  }
  if (c.process_kind == 3) word |= 0x0080;
  if (c.flags & cf_content) word |= 0x2000;
  if ((c.flags & cf_most_fields) && qualifies_for_most_fields(c)) word |= 0x1000;
  return word;
}

std::string option_text(std::uint16_t word) {
  if (word == 0) return "0";
  std::string text;
  unsigned left = word;
  for (const option_name_t& n : kOptionNames) {
    if ((left & n.bits) != n.bits) continue;
    if (!text.empty()) text += '|';
    text += n.name;
    left &= ~unsigned(n.bits);
  }
  if (left != 0) {
    char rest[32];
    std::snprintf(rest, sizeof rest, " bits are left %x", left);
    text += rest;
  }
  return text;
}

bool ranks_before_t::operator()(const candidate_t& a, const candidate_t& b) const {
  std::uint16_t wa = option_word(a), wb = option_word(b);
  if (wa != wb) return wa > wb;
  const std::string& na = state_.form_of(a).options.choosename;
  const std::string& nb = state_.form_of(b).options.choosename;
  if (int order = na.compare(nb); order != 0) return order < 0;
  // The written rule leaves candidates of different manifests equivalent, which with the form
  // order inside a manifest is not transitive; load order makes the whole order strict.
  return std::forward_as_tuple(a.manifest, state_.form_of(a).fcontext.name, a.form) <
         std::forward_as_tuple(b.manifest, state_.form_of(b).fcontext.name, b.form);
}

}  // namespace qvext::recognition
