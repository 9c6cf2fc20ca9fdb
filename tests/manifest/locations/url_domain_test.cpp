/*
 * Tests that url_domain reduces an address to the last two dot-separated labels of its host,
 * keeping any port and the letter case as written. It yields an empty key for empty input and for
 * any scheme other than http or https. A fixed table covers label counts, ports, a missing scheme,
 * and addresses that name another site in their user information, path, query or fragment. A
 * seeded generator then checks 5000 random addresses against a key rebuilt from the generator's
 * own host and port.
 */
#include "manifest/locations/url_domain.h"

#include <gtest/gtest.h>

#include "manifest/sites/address_generator.h"
#include "platform/utf.h"

namespace {

// Each case is one input address and the exact key expected for it. An empty key means the address
// has no lookup key.
TEST(UrlDomain, Table) {
  struct case_t {
    const char* what;
    std::u16string url;
    std::u16string domain;
  };
  const case_t cases[] = {
      {.what = "three labels give the last two", .url = u"https://login.example.com/a/b", .domain = u"example.com"},
      {.what = "port stays with the host", .url = u"https://login.example.com:443/x", .domain = u"example.com:443"},
      {.what = "two labels", .url = u"http://example.com/", .domain = u"example.com"},
      {.what = "one label", .url = u"http://localhost/x", .domain = u"localhost"},
      {.what = "one label with a port", .url = u"http://localhost:8080", .domain = u"localhost:8080"},
      {.what = "no scheme", .url = u"www.shop.example.org/login", .domain = u"example.org"},
      {.what = "no path", .url = u"https://a.b.c.d", .domain = u"c.d"},
      {.what = "dots in the path do not count", .url = u"https://intranet/a.b.c/x.html", .domain = u"intranet"},
      {.what = "a scheme other than http or https has no host", .url = u"x.y.z://host/", .domain = u""},
      {.what = "case kept", .url = u"HTTPS://WWW.Example.COM/", .domain = u"Example.COM"},
      {.what = "empty", .url = u"", .domain = u""},
      {.what = "host starting with a dot", .url = u"http://.com/", .domain = u".com"},
      {.what = "a second :// in the path starts nothing", .url = u"https://b.c.d/e://f.g.h", .domain = u"c.d"},
      // What a page may write into its own address never makes it another site's.
      {.what = "a blank window naming a site in its fragment", .url = u"about:blank#://login.bank.test/",
       .domain = u""},
      {.what = "a data address naming a site in its fragment", .url = u"data:text/html,x#://login.bank.test/",
       .domain = u""},
      {.what = "a script address", .url = u"javascript:void(0)//://login.bank.test/", .domain = u""},
      {.what = "user information is not the host", .url = u"https://login.bank.test@evil.test/", .domain = u"evil.test"},
      {.what = "a fragment is not the host", .url = u"https://evil.test#@login.bank.test/", .domain = u"evil.test"},
  };
  // SCOPED_TRACE attaches the case description, so a failure names the case that broke.
  for (const auto& c : cases) {
    // Both sides are converted to UTF-8 so a mismatch prints as readable text.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::utf16_to_utf8(manifests::locations::url_domain(c.url)), platform::utf16_to_utf8(c.domain));
  }
}

// Whatever a page writes into its user information, path, query or fragment, its lookup key is
// its host's (none for a scheme other than http or https).
TEST(UrlDomain, OnlyTheHostOfAWebAddressMakesTheKey) {
  // The fixed seed makes the 5000 addresses the same on every run, so a failure can be reproduced.
  testing_addresses::address_generator_t generate(7);
  for (int i = 0; i < 5000; ++i) {
    const testing_addresses::generated_address_t g = generate.next();
    SCOPED_TRACE(g.text);
    std::string expected;
    if (!g.host.empty()) {
      // For host "login.example.com", last is 13, the dot before "com".
      const std::size_t last = g.host.rfind('.');
      // The second rfind starts at 12 and finds the dot at 5, so the key becomes "example.com". A
      // host with one dot at index 0, such as ".com", skips the search and is kept whole, as in
      // the table.
      const std::size_t second = last == std::string::npos || last == 0 ? std::string::npos : g.host.rfind('.', last - 1);
      expected = second == std::string::npos ? g.host : g.host.substr(second + 1);
      // Unlike the host, the port is never shortened and follows a single colon.
      if (!g.port.empty()) expected += ":" + g.port;
    }
    // ASSERT stops at the first mismatch, so one bad address does not flood the log.
    ASSERT_EQ(platform::utf16_to_utf8(manifests::locations::url_domain(platform::utf8_to_utf16(g.text))), expected);
  }
}

}  // namespace
