// Registrable domains by the public suffix list: ordinary names, suffixes of two labels and
// more, hosting suffixes, wildcard and exception rules, and the hosts that have no registrable
// domain.
#include <gtest/gtest.h>

#include <string_view>

#include "manifest/sites/public_suffix.h"

namespace manifests::sites {
namespace {

// One expectation: the registrable domain of `host` and, only when `suffix` is not null, its
// public suffix. Leaving suffix unset skips that check rather than expecting an empty suffix.
struct domain_case_t {
  const char* what;
  const char* host;
  const char* registrable;
  const char* suffix = nullptr;  // checked when given
};

const domain_case_t kDomainCases[] = {
    {.what = "a name under a one-label suffix", .host = "login.example.com", .registrable = "example.com", .suffix = "com"},
    {.what = "the registrable domain itself", .host = "example.com", .registrable = "example.com"},
    {.what = "a suffix of two labels", .host = "login.example.co.uk", .registrable = "example.co.uk", .suffix = "co.uk"},
    {.what = "deep under a suffix of two labels", .host = "a.b.example.co.uk", .registrable = "example.co.uk"},
    {.what = "a hosting service's user pages (a private rule)", .host = "alice.github.io",
     .registrable = "alice.github.io", .suffix = "github.io"},
    {.what = "a name under a user page", .host = "www.alice.github.io", .registrable = "alice.github.io"},
    {.what = "a host that is a suffix has none: itself", .host = "co.uk", .registrable = "co.uk", .suffix = "co.uk"},
    {.what = "wildcard: every label under ck is a suffix", .host = "shop.example.ck", .registrable = "shop.example.ck",
     .suffix = "example.ck"},
    {.what = "exception to the wildcard", .host = "www.ck", .registrable = "www.ck", .suffix = "ck"},
    {.what = "under the exception", .host = "mail.www.ck", .registrable = "www.ck", .suffix = "ck"},
    {.what = "exception under a deeper wildcard", .host = "a.city.kawasaki.jp", .registrable = "city.kawasaki.jp",
     .suffix = "kawasaki.jp"},
    {.what = "the wildcard beside the exception", .host = "a.other.kawasaki.jp", .registrable = "a.other.kawasaki.jp",
     .suffix = "other.kawasaki.jp"},
    {.what = "an unlisted top-level label counts as a suffix", .host = "a.b.notlisted", .registrable = "b.notlisted",
     .suffix = "notlisted"},
    {.what = "letter case is ignored", .host = "Login.EXAMPLE.Co.Uk", .registrable = "example.co.uk"},
    {.what = "a trailing dot is ignored", .host = "login.example.com.", .registrable = "example.com"},
    {.what = "a single label", .host = "localhost", .registrable = "localhost"},
    {.what = "an IPv4 address stands for itself", .host = "192.168.0.1", .registrable = "192.168.0.1"},
    {.what = "a bracketed IPv6 address", .host = "[::1]", .registrable = "[::1]"},
    {.what = "an empty label makes no name", .host = "a..example.com", .registrable = "a..example.com"},
    {.what = "empty", .host = "", .registrable = "", .suffix = ""},
};

TEST(PublicSuffix, RegistrableDomains) {
  for (const domain_case_t& c : kDomainCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(registrable_domain(c.host), c.registrable) << c.host;
    // Null means unchecked; the "empty" case sets suffix to "" so an empty host must also give an
    // empty suffix.
    if (c.suffix) {
      EXPECT_EQ(public_suffix(c.host), c.suffix) << c.host;
    }
  }
}

TEST(PublicSuffix, TheWholeListIsCompiledIn) {
  // The list holds thousands of rules of all three kinds; a cut-short table would make most
  // sites look like "the last two labels" again.
  const auto& rules = public_suffix_rules();
  // The lower bound catches a table cut short. The equality ties the list seen at run time to the
  // count the compiled table declares, so any rule lost between them fails here.
  EXPECT_GT(rules.size(), 5000u);
  EXPECT_EQ(rules.size(), detail::kPublicSuffixRuleCount);
  bool wildcard = false, exception = false;
  for (std::string_view rule : rules) {
    // Asserted before front() below, because front() on an empty view is undefined behaviour.
    ASSERT_FALSE(rule.empty());
    EXPECT_EQ(rule.find(' '), std::string_view::npos) << rule;
    // At least one wildcard rule ("*.") and one exception rule ("!") must appear, so all three
    // rule kinds are present.
    wildcard |= rule.substr(0, 2) == "*.";
    exception |= rule.front() == '!';
  }
  EXPECT_TRUE(wildcard);
  EXPECT_TRUE(exception);
}

}  // namespace
}  // namespace manifests::sites
