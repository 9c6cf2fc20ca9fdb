/*
 * Computes public suffixes and registrable domains from the compiled-in rule text. The text is
 * split once into rule views, which fill a hash set on first use; both are function-local statics.
 * A host is lower-cased, stripped of one trailing dot and cut into label start offsets, and
 * suffix_label looks up the suffixes at those offsets in the set.
 */
#include "manifest/sites/public_suffix.h"

#include <unordered_set>
#include <vector>

#include "platform/utf.h"

namespace manifests::sites {
namespace {

std::vector<std::string_view> split_rules() {
  std::vector<std::string_view> rules;
  rules.reserve(detail::kPublicSuffixRuleCount);
  std::string_view text(detail::kPublicSuffixText, detail::kPublicSuffixTextSize);
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Empty lines, such as one after the final line feed, add no rule.
    if (end > start) rules.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return rules;
}

const std::unordered_set<std::string_view>& rule_set() {
  static const std::unordered_set<std::string_view> rules(public_suffix_rules().begin(), public_suffix_rules().end());
  return rules;
}

bool is_ip_address(std::string_view host) {
  if (!host.empty() && host.front() == '[') return true;
  if (host.empty()) return false;
  for (char c : host)
    if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Where each label starts; empty when a label is empty.
std::vector<std::size_t> label_starts(std::string_view host) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < host.size(); ++i) {
    if (host[i] != '.') continue;
    // A dot at a label's start means an empty label, so ".a" and "a..b" give no starts.
    if (i == starts.back()) return {};
    starts.push_back(i + 1);
  }
  if (starts.back() == host.size()) return {};
  return starts;
}

// The index of the first label of the host's public suffix (the list's algorithm: an exception
// rule wins and gives up its first label; otherwise the rule with the most labels, a wildcard
// standing for any one label; otherwise the last label alone).
std::size_t suffix_label(std::string_view host, const std::vector<std::size_t>& starts) {
  const auto& rules = rule_set();
  const std::size_t n = starts.size();
  std::string probe;
  // Exception rules are searched at every position before any other rule, because they override
  // normal and wildcard matches.
  for (std::size_t i = 0; i < n; ++i) {
    probe.assign("!").append(host.substr(starts[i]));
    if (rules.count(probe)) return i + 1;
  }
  // Scanning from the first label tries the longest suffix first, so the first hit is the rule
  // with the most labels. For "login.example.co.uk" (starts 0, 6, 14, 17), "co.uk" matches at
  // index 2, and registrable_domain then takes starts[1], giving "example.co.uk".
  for (std::size_t i = 0; i < n; ++i) {
    if (rules.count(host.substr(starts[i]))) return i;
    if (i + 1 < n) {
      probe.assign("*.").append(host.substr(starts[i + 1]));
      if (rules.count(probe)) return i;
    }
  }
  return n - 1;
}

std::string_view without_trailing_dot(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  return host;
}

}  // namespace

const std::vector<std::string_view>& public_suffix_rules() {
  static const std::vector<std::string_view> rules = split_rules();
  return rules;
}

std::string public_suffix(std::string_view host) {
  std::string name = platform::ascii_lower(without_trailing_dot(host));
  std::vector<std::size_t> starts = label_starts(name);
  if (starts.empty()) return name;
  return name.substr(starts[suffix_label(name, starts)]);
}

std::string registrable_domain(std::string_view host) {
  std::string name = platform::ascii_lower(without_trailing_dot(host));
  if (is_ip_address(name)) return name;
  std::vector<std::size_t> starts = label_starts(name);
  if (starts.size() < 2) return name;
  std::size_t suffix = suffix_label(name, starts);
  // Index 0 means the whole host is a public suffix, with no label before it.
  if (suffix == 0) return name;
  return name.substr(starts[suffix - 1]);
}

}  // namespace manifests::sites
