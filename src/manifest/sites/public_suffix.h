// Registrable domains: the part of a host name that one owner holds. A public suffix is a name
// under which anyone may register ("com", "co.uk", a hosting service's user-page suffix); the
// registrable domain is the public suffix and the one label before it ("example.co.uk" for
// "login.example.co.uk"). Two hosts belong to the same owner only when their registrable
// domains are equal, which the last two labels of a name do not tell under a suffix of two
// labels or more.
//
// The rules are the public suffix list as published (wildcard and exception rules included),
// compiled into the component from the system's copy of the list when it is built.
//
//   registrable_domain("login.example.co.uk")  // "example.co.uk"
//   registrable_domain("alice.github.io")      // "alice.github.io" (github.io is a suffix)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace manifests::sites {

// The registrable domain of a host name (ASCII letter case ignored, the result in lower case; a
// trailing dot ignored). A host that is itself a public suffix, has a single label, is an IPv4
// or bracketed IPv6 address, or has an empty label has no registrable domain: the whole host
// (lower case) stands for its owner then.
std::string registrable_domain(std::string_view host);

// The public suffix of a host name by the list's rules (the "*" rule when none matches: the last
// label). Empty for an empty host.
std::string public_suffix(std::string_view host);

// The rules of the list, lower case, as written there ("!" exception, "*." wildcard).
const std::vector<std::string_view>& public_suffix_rules();

namespace detail {
// The rules as compiled in: one text, each rule ended by a line feed.
extern const char kPublicSuffixText[];
extern const std::size_t kPublicSuffixTextSize;
extern const std::size_t kPublicSuffixRuleCount;
}  // namespace detail

}  // namespace manifests::sites
