// Address matching: the parts of an address, the pattern comparison kinds on many
// address/pattern pairs (with the registrable-domain and no-downgrade rules), the "[m0]:"
// patterns as a form carries them, and the domain the feedback display shows.
#include <gtest/gtest.h>

#include <string>

#include "include_extension/recognition/address_match.h"
#include "platform/utf.h"
#include "tracecore/test_sink.h"

namespace qvext::recognition {
namespace {

using tracecore::testing::capture_t;

// One row of the expected split of an address. Each field is compared with the matching member of
// address_parts_t, and domain with what domain() returns. An empty string means that part is
// absent, so a row with port "" expects no port rather than a default one.
struct split_case_t {
  const char* what;
  const char* address;
  const char* scheme;
  const char* host_and_path;
  const char* host;
  const char* port;
  const char* path;
  const char* domain;
};

const split_case_t kSplitCases[] = {
    {.what = "query and fragment are not part of the path", .address = "https://www.example.com/a/b?x=1#f",
     .scheme = "https", .host_and_path = "www.example.com/a/b", .host = "www.example.com", .port = "", .path = "/a/b",
     .domain = "example.com"},
    {.what = "the port stays with the domain", .address = "https://login.example.com:443/",
     .scheme = "https", .host_and_path = "login.example.com:443/", .host = "login.example.com", .port = "443",
     .path = "/", .domain = "example.com:443"},
    {.what = "user information is not the host", .address = "https://bank.example@evil.example.net/login",
     .scheme = "https", .host_and_path = "bank.example@evil.example.net/login", .host = "evil.example.net",
     .port = "", .path = "/login", .domain = "example.net"},
    {.what = "no scheme", .address = "www.example.co.uk/x", .scheme = "", .host_and_path = "www.example.co.uk/x",
     .host = "www.example.co.uk", .port = "", .path = "/x", .domain = "example.co.uk"},
    {.what = "no path", .address = "http://example.com", .scheme = "http", .host_and_path = "example.com",
     .host = "example.com", .port = "", .path = "", .domain = "example.com"},
    {.what = "a bracketed IPv6 host with a port", .address = "http://[::1]:8080/a", .scheme = "http",
     .host_and_path = "[::1]:8080/a", .host = "[::1]", .port = "8080", .path = "/a", .domain = "[::1]:8080"},
    {.what = "a blank window naming a site after its scheme", .address = "about:blank#://www.example.com/login",
     .scheme = "about", .host_and_path = "", .host = "", .port = "", .path = "blank", .domain = ""},
};

// Every row runs even after a failure, and SCOPED_TRACE tags each failure with the row's
// description so a broken case can be told apart from the others.
TEST(AddressMatch, SplitsAnAddressIntoWhatIsCompared) {
  for (const split_case_t& c : kSplitCases) {
    SCOPED_TRACE(c.what);
    // domain() is computed from the split parts, so one split feeds six checks. A wrong host shows
    // up in both the host and domain expectations.
    address_parts_t p = split_address(c.address);
    EXPECT_EQ(p.scheme, c.scheme);
    EXPECT_EQ(p.host_and_path, c.host_and_path);
    EXPECT_EQ(p.host, c.host);
    EXPECT_EQ(p.port, c.port);
    EXPECT_EQ(p.path, c.path);
    EXPECT_EQ(p.domain(), c.domain);
  }
}

// One address/pattern pair and the expected comparison. kind is one of the match_* constants, and
// refusal defaults to none, so a row that states only a kind also asserts that no refusal reason
// was given. kCompareCases and kWildcardCases both use this type.
struct compare_case_t {
  const char* what;
  const char* address;
  const char* pattern;
  std::int32_t kind;
  refusal_t refusal = refusal_t::none;
};

// As the pair drifts apart, the kind steps down. Equality apart from case gives match_exact. A
// differing scheme, query or fragment drops to match_host_and_path. Another host in the same
// registrable domain gives match_domain_and_path or match_domain, depending on whether the path
// agrees. A different port counts as another domain but carries no refusal. Refusals explain some
// match_different results: other_owner when hosts share only a public suffix such as co.uk or
// github.io, or are numeric addresses, and downgrade when an https pattern meets an http page,
// even within one domain. An http pattern on an https page still matches.
const compare_case_t kCompareCases[] = {
    {.what = "equal apart from letter case", .address = "https://www.Example.com/Login",
     .pattern = "HTTPS://www.example.com/login", .kind = match_exact},
    {.what = "scheme, case and query differ", .address = "https://www.example.com/login?next=/home",
     .pattern = "http://WWW.example.com/login", .kind = match_host_and_path},
    {.what = "a fragment differs", .address = "https://www.example.com/login#top",
     .pattern = "https://www.example.com/login", .kind = match_host_and_path},
    {.what = "same domain and path on another host", .address = "https://login.example.com/signin",
     .pattern = "https://www.example.com/signin", .kind = match_domain_and_path},
    {.what = "same domain, another path", .address = "https://login.example.com/signin",
     .pattern = "https://www.example.com/account/logon", .kind = match_domain},
    {.what = "same domain under a two-label suffix", .address = "https://login.example.co.uk/a",
     .pattern = "https://www.example.co.uk/b", .kind = match_domain},
    {.what = "another domain", .address = "https://www.example.com/login", .pattern = "https://www.example.org/login",
     .kind = match_different},
    {.what = "another port is another domain", .address = "https://www.example.com:8443/login",
     .pattern = "https://login.example.com/login", .kind = match_different},
    {.what = "another owner under a two-label suffix", .address = "https://www.evil.co.uk/login",
     .pattern = "https://www.bank.co.uk/login", .kind = match_different, .refusal = refusal_t::other_owner},
    {.what = "another user's pages on a hosting suffix", .address = "https://mallory.github.io/login",
     .pattern = "https://alice.github.io/login", .kind = match_different, .refusal = refusal_t::other_owner},
    {.what = "the hosting suffix itself is not its users' owner", .address = "https://github.io/login",
     .pattern = "https://alice.github.io/login", .kind = match_different, .refusal = refusal_t::other_owner},
    {.what = "two addresses of one network", .address = "http://10.0.0.1/login", .pattern = "http://192.168.0.1/login",
     .kind = match_different, .refusal = refusal_t::other_owner},
    {.what = "https pattern on an http page", .address = "http://www.example.com/login",
     .pattern = "https://www.example.com/login", .kind = match_different, .refusal = refusal_t::downgrade},
    {.what = "https pattern on an http page of the same domain", .address = "http://login.example.com/x",
     .pattern = "https://www.example.com/y", .kind = match_different, .refusal = refusal_t::downgrade},
    {.what = "http pattern on an https page", .address = "https://www.example.com/login",
     .pattern = "http://www.example.com/login", .kind = match_host_and_path},
    {.what = "user information does not make a host", .address = "https://www.bank.com@evil.net/login",
     .pattern = "https://www.bank.com/login", .kind = match_different},
    {.what = "an empty pattern matches nothing", .address = "https://www.example.com/", .pattern = "",
     .kind = match_different},
    // Schemes: only an http or https page belongs to a site; a pattern's scheme must be the page's.
    {.what = "a blank window naming the site in its fragment", .address = "about:blank#://www.example.com/login",
     .pattern = "https://www.example.com/login", .kind = match_different, .refusal = refusal_t::no_site},
    {.what = "a data address naming the site in its fragment", .address = "data:text/html,x#://www.example.com/login",
     .pattern = "https://www.example.com/login", .kind = match_different, .refusal = refusal_t::no_site},
    {.what = "a pattern of another scheme", .address = "https://www.example.com/login",
     .pattern = "ftp://www.example.com/login", .kind = match_different, .refusal = refusal_t::other_scheme},
    {.what = "a pattern without a scheme matches as it always did", .address = "https://www.example.com/login",
     .pattern = "www.example.com/login", .kind = match_host_and_path},
    {.what = "a pattern without a scheme on another host of the domain", .address = "http://login.example.com/x",
     .pattern = "www.example.com/y", .kind = match_domain},
};

// Both fields of comparison_t are checked, so a correct kind with the wrong refusal reason still
// fails. The streamed pair names the inputs in the failure message.
TEST(AddressMatch, ComparesAnAddressWithAPattern) {
  for (const compare_case_t& c : kCompareCases) {
    SCOPED_TRACE(c.what);
    comparison_t r = compare_address(c.address, c.pattern);
    EXPECT_EQ(r.kind, c.kind) << c.address << " against " << c.pattern;
    EXPECT_EQ(r.refusal, c.refusal);
  }
}

// Wildcard rows for compare_wildcard. The best result here is match_domain, reached when the "*."
// host and the page share a registrable domain. A bare "*" names no host and is refused as
// other_owner instead of matching every page. The downgrade and no_site refusals apply to
// wildcards just as to plain patterns.
const compare_case_t kWildcardCases[] = {
    {.what = "same registrable domain", .address = "https://login.example.com/x", .pattern = "https://*.example.com/*",
     .kind = match_domain},
    {.what = "under a two-label suffix", .address = "https://a.example.co.uk/", .pattern = "*.example.co.uk",
     .kind = match_domain},
    {.what = "another owner", .address = "https://evil.co.uk/", .pattern = "*.bank.co.uk", .kind = match_different,
     .refusal = refusal_t::other_owner},
    {.what = "a pattern without a host names no owner", .address = "https://www.example.com/", .pattern = "*",
     .kind = match_different, .refusal = refusal_t::other_owner},
    {.what = "https pattern on an http page", .address = "http://www.example.com/", .pattern = "https://*.example.com/*",
     .kind = match_different, .refusal = refusal_t::downgrade},
    {.what = "a blank window naming the domain", .address = "about:blank#://a.example.com/", .pattern = "*.example.com",
     .kind = match_different, .refusal = refusal_t::no_site},
};

TEST(AddressMatch, WildcardPatternsKeepToTheirOwner) {
  for (const compare_case_t& c : kWildcardCases) {
    SCOPED_TRACE(c.what);
    // compare_wildcard takes the same address/pattern order as compare_address, so rows can share
    // compare_case_t.
    comparison_t r = compare_wildcard(c.address, c.pattern);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.refusal, c.refusal);
  }
}

// A form as a manifest carries it: the checkurl flag, the murl pattern, and the page address. The
// default address has the query "user=ann", so every row that keeps it also proves the query is
// kept out of the trace. The three trace fields are independent. trace names one exact line,
// no_mismatch_line forbids the mismatch line, and mismatch_line demands it even when the kind is
// not match_different.
struct form_case_t {
  const char* what;
  bool checkurl = true;
  const char* murl;
  const char16_t* address = u"https://www.example.com/login?user=ann";
  std::int32_t kind;
  const char* trace = nullptr;     // a line that must be traced
  bool no_mismatch_line = false;   // "URL DOES NOT MATCH" must not be traced
  bool mismatch_line = false;      // it must be traced (as for every kind 2 not marked above)
};

// murl is either a plain address or a "[m0]:" form of three colon-separated pieces: a selector, a
// number whose bit 1 asks for comparison, and an escaped pattern. When that bit is clear the
// result is match_unchecked, but a checked form still traces the mismatch line. A selector out of
// range is treated as mode 1, a leading space before the selector is accepted, and an unescaped
// colon that makes five pieces matches nothing. With checkurl off and no address named, the form
// is refused on hosts under a suffix that other sites share, such as co.uk or github.io. It is
// allowed on an ordinary domain, a numeric address or a one-label host.
const form_case_t kFormCases[] = {
    {.what = "the check is off", .checkurl = false, .murl = "https://www.example.org/", .kind = match_unchecked,
     .no_mismatch_line = true},
    {.what = "checked, no pattern", .murl = "", .kind = match_unchecked,
     .trace = "  URL DOES NOT MATCH: 'https://www.example.com/login + params ...'"},
    {.what = "a plain pattern", .murl = "https://www.example.com/login", .kind = match_host_and_path,
     .no_mismatch_line = true},
    {.what = "an empty address", .murl = "https://www.example.com/login", .address = u"", .kind = match_different,
     .trace = "  URL list is empty then compare fields only", .no_mismatch_line = true},
    {.what = "[m0] with bit 1 clear asks for no comparison", .murl = "[m0]:1:1:https^2dot;//www.example.org/",
     .kind = match_unchecked, .mismatch_line = true},
    {.what = "unchecked, [m0] with bit 1 clear", .checkurl = false, .murl = "[m0]:1:1:https^2dot;//www.example.org/",
     .kind = match_unchecked, .no_mismatch_line = true},
    {.what = "[m0] mode 1 compares the unescaped pattern", .murl = "[m0]:1:2:https^2dot;//www^dot;example^dot;com/login",
     .kind = match_host_and_path},
    {.what = "[m0] with a selector out of range is mode 1", .murl = "[m0]:7:2:https^2dot;//www.example.com/login",
     .kind = match_host_and_path},
    {.what = "[m0] mode 2 on the same owner", .murl = "[m0]:2:2:https^2dot;//*.example.com/*", .kind = match_domain},
    {.what = "[m0] mode 3 on the same owner", .murl = "[m0]: 3:3:*.example.com", .kind = match_domain},
    {.what = "[m0] mode 2 on another owner", .murl = "[m0]:2:2:https^2dot;//*.example.org/*", .kind = match_different,
     .trace = "  URL REFUSED: the page's domain 'example.com' is not the form's 'example.org'"},
    {.what = "[m0] with five pieces matches no address", .murl = "[m0]:1:2:https://www.example.com/login",
     .kind = match_different, .trace = "  URL DOES NOT MATCH: 'https://www.example.com/login + params ...'"},
    {.what = "another owner under a two-label suffix is refused with the reason", .murl = "https://www.bank.co.uk/login",
     .address = u"https://www.evil.co.uk/login", .kind = match_different,
     .trace = "  URL REFUSED: the page's domain 'evil.co.uk' is not the form's 'bank.co.uk'"},
    {.what = "a downgrade is refused with the reason", .murl = "https://www.example.com/login",
     .address = u"http://www.example.com/login", .kind = match_different,
     .trace = "  URL REFUSED: the form is for https, the page came over http"},
    // A form that checks no address, on pages whose lookup key other owners share.
    {.what = "unchecked, naming no address, under a two-label suffix", .checkurl = false, .murl = "",
     .address = u"https://www.evil.co.uk/login", .kind = match_different,
     .trace = "  URL REFUSED: the form checks no address and names none on 'evil.co.uk', under 'co.uk' that other "
              "sites share"},
    {.what = "unchecked, naming another owner under the suffix", .checkurl = false,
     .murl = "https://www.bank.co.uk/login", .address = u"https://www.evil.co.uk/login", .kind = match_different},
    {.what = "unchecked, naming the page's owner under the suffix", .checkurl = false,
     .murl = "https://www.bank.co.uk/login", .address = u"https://secure.bank.co.uk/other", .kind = match_unchecked,
     .no_mismatch_line = true},
    {.what = "checked, [m0] with bit 1 clear, naming the page's owner", .murl = "[m0]:1:1:*.bank.co.uk",
     .address = u"https://secure.bank.co.uk/", .kind = match_unchecked, .mismatch_line = true},
    {.what = "unchecked, [m0] wildcard naming the page's owner", .checkurl = false, .murl = "[m0]:1:1:*.bank.co.uk",
     .address = u"https://secure.bank.co.uk/", .kind = match_unchecked, .no_mismatch_line = true},
    {.what = "[m0] asking for no comparison, no address, on a user page of a hosting suffix", .murl = "[m0]:1:1:",
     .address = u"https://mallory.github.io/login", .kind = match_different},
    {.what = "unchecked, no address, on an ordinary domain", .checkurl = false, .murl = "",
     .address = u"https://www.shop.example/login", .kind = match_unchecked, .no_mismatch_line = true},
    {.what = "unchecked, no address, on an address of numbers", .checkurl = false, .murl = "",
     .address = u"http://10.0.0.1/login", .kind = match_unchecked, .no_mismatch_line = true},
    {.what = "unchecked, no address, on a one-label host", .checkurl = false, .murl = "",
     .address = u"http://intranet/login", .kind = match_unchecked, .no_mismatch_line = true},
    // A page that names a site only where a URL parser reads no host.
    {.what = "a blank window named after the site", .murl = "https://bank.test/login",
     .address = u"about:blank#://bank.test/login", .kind = match_different,
     .trace = "  URL REFUSED: a 'about' address belongs to no site, only http and https addresses do"},
    {.what = "unchecked, on a blank window", .checkurl = false, .murl = "",
     .address = u"about:blank#://bank.test/login", .kind = match_different,
     .trace = "  URL REFUSED: a 'about' address belongs to no site"},
    {.what = "a data address", .murl = "[m0]:2:2:https^2dot;//*.example.com/*",
     .address = u"data:text/html,x#://www.example.com/", .kind = match_different,
     .trace = "  URL REFUSED: a 'data' address belongs to no site"},
    {.what = "a form for another scheme", .murl = "ftp://www.example.com/login", .kind = match_different,
     .trace = "  URL REFUSED: the form is for 'ftp', the page came over 'https'"},
};

TEST(AddressMatch, FormPatternsAsManifestsCarryThem) {
  for (const form_case_t& c : kFormCases) {
    SCOPED_TRACE(c.what);
    // Only web_checkurl and web_murl are set, so the result depends on nothing else in the
    // detection.
    manifests::detection d;
    d.web_checkurl = c.checkurl;
    d.web_murl = c.murl;
    // The capture is made inside the loop, so each row's checks see only the lines traced by its
    // own form_url_match call.
    capture_t trace;
    EXPECT_EQ(form_url_match(d, c.address), c.kind);
    if (c.trace) {
      EXPECT_TRUE(trace.contains(c.trace)) << trace.dump();
    }
    if (c.no_mismatch_line) {
      EXPECT_FALSE(trace.contains("URL DOES NOT MATCH")) << trace.dump();
    }
    // By default every match_different result must trace the mismatch line. Rows refused for a
    // stated reason or having an empty address opt out through no_mismatch_line. mismatch_line
    // adds the requirement for match_unchecked rows.
    if (c.mismatch_line || (!c.no_mismatch_line && c.kind == match_different)) {
      EXPECT_TRUE(trace.contains("  URL DOES NOT MATCH: '")) << trace.dump();
    }
    // The traced address replaces its query with "+ params ...", as the expected lines show. This
    // check fails if any row lets the default address's query through.
    EXPECT_FALSE(trace.contains("user=ann")) << "a query reached the trace";
  }
}

// One address and the domain the feedback display shows for it. Both are UTF-16 strings because
// address_domain takes the page address in that form.
struct domain_case_t {
  const char* what;
  const char16_t* address;
  const char16_t* domain;
};

// The shown domain keeps the letter case of the address ("Example.COM" is unchanged) and keeps the
// port. A one-label host is shown whole. User information is skipped in favour of the real host,
// and a blank window shows an empty domain, so nothing is displayed for it.
const domain_case_t kDomainCases[] = {
    {.what = "the last two labels", .address = u"https://login.example.com/a.b/c", .domain = u"example.com"},
    {.what = "the port stays", .address = u"https://login.example.com:443/", .domain = u"example.com:443"},
    {.what = "one label", .address = u"http://localhost/login", .domain = u"localhost"},
    {.what = "two labels", .address = u"http://Example.COM", .domain = u"Example.COM"},
    {.what = "no scheme", .address = u"a.b.example.org/x", .domain = u"example.org"},
    {.what = "a blank window shows none", .address = u"about:blank#://login.bank.test/", .domain = u""},
    {.what = "user information is not the host", .address = u"https://login.bank.test@evil.test/", .domain = u"evil.test"},
};

// Comparison is exact, case included, because the domain is shown as given rather than normalized.
TEST(AddressMatch, DomainShownForAnAddress) {
  for (const domain_case_t& c : kDomainCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(address_domain(c.address), c.domain);
  }
}

}  // namespace
}  // namespace qvext::recognition
