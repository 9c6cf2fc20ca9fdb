// The address parser: which scheme, host and port an address names, on addresses a hostile page
// may give itself, on stored addresses without a scheme, and as a property over generated
// addresses whose user information, path, query and fragment name other hosts.
#include <gtest/gtest.h>

#include <string>

#include "manifest/sites/address.h"
#include "manifest/sites/address_generator.h"
#include "manifest/sites/public_suffix.h"

namespace manifests::sites {
namespace {

// One expected parse. `what` labels the case in failure traces. Port and path default to empty, so
// cases that expect none of them can leave them out.
struct parse_case_t {
  const char* what;
  const char* text;
  const char* scheme;
  const char* host;
  const char* port = "";
  const char* path = "";
};

const parse_case_t kParseCases[] = {
    {.what = "every part", .text = "https://ann:pw@login.bank.test:8443/a/b?c=1#d", .scheme = "https",
     .host = "login.bank.test", .port = "8443", .path = "/a/b"},
    {.what = "letter case as written", .text = "HTTPS://Bank.Test/", .scheme = "HTTPS", .host = "Bank.Test", .path = "/"},
    {.what = "a blank window that names a site in its fragment", .text = "about:blank#://bank.test/login",
     .scheme = "about", .host = "", .path = "blank"},
    {.what = "a frame built by the page's script", .text = "about:srcdoc", .scheme = "about", .host = "",
     .path = "srcdoc"},
    {.what = "a data address", .text = "data:text/html;base64,PGZvcm0+#://bank.test/login", .scheme = "data",
     .host = "", .path = "text/html;base64,PGZvcm0+"},
    {.what = "a script address", .text = "javascript:void(0)//://bank.test/", .scheme = "javascript", .host = "",
     .path = "void(0)//://bank.test/"},
    {.what = "a blob address", .text = "blob:https://bank.test/6f1e", .scheme = "blob", .host = "",
     .path = "https://bank.test/6f1e"},
    {.what = "a file address", .text = "file:///C:/bank.test/login.html", .scheme = "file", .host = "",
     .path = "/C:/bank.test/login.html"},
    {.what = "another scheme with an authority names no host", .text = "ftp://bank.test/", .scheme = "ftp",
     .host = "", .path = "/"},
    {.what = "user information is not the host", .text = "https://bank.test@evil.test/login", .scheme = "https",
     .host = "evil.test", .path = "/login"},
    {.what = "the host ends at the fragment", .text = "https://evil.test#@bank.test/", .scheme = "https",
     .host = "evil.test"},
    {.what = "the host ends at the query", .text = "https://evil.test?@bank.test/", .scheme = "https",
     .host = "evil.test"},
    {.what = "a backslash ends the host of a web address", .text = "https://evil.test\\@bank.test/",
     .scheme = "https", .host = "evil.test", .path = "\\@bank.test/"},
    {.what = "a port that is not a number", .text = "https://bank.test:evil.test/", .scheme = "https", .host = "",
     .path = "/"},
    {.what = "a bracketed address with a port", .text = "http://[::1]:8080/a", .scheme = "http", .host = "[::1]",
     .port = "8080", .path = "/a"},
    {.what = "an unclosed bracket", .text = "http://[::1/a", .scheme = "http", .host = "", .path = "/a"},
    {.what = "a web scheme without slashes", .text = "https:bank.test/login", .scheme = "https", .host = "",
     .path = "bank.test/login"},
    {.what = "a web scheme followed by a number is still a scheme", .text = "https:443", .scheme = "https",
     .host = "", .path = "443"},
    {.what = "no host after the slashes", .text = "https:///login", .scheme = "https", .host = "", .path = "/login"},
    // Stored addresses written without a scheme are read as host and path, as they always were.
    {.what = "stored without a scheme", .text = "www.bank.co.uk/login", .scheme = "", .host = "www.bank.co.uk",
     .path = "/login"},
    {.what = "stored host and port without a scheme", .text = "bank.test:443/login", .scheme = "",
     .host = "bank.test", .port = "443", .path = "/login"},
    {.what = "a one-label host and port", .text = "localhost:8080", .scheme = "", .host = "localhost", .port = "8080"},
    {.what = "a wildcard pattern", .text = "*.bank.co.uk", .scheme = "", .host = "*.bank.co.uk"},
    {.what = "a scheme starts with a letter", .text = "1x://bank.test/", .scheme = "", .host = "1x", .path = "//bank.test/"},
};

// Each part is compared on its own and the input is printed with every failure, so one bad case
// shows which part went wrong and the loop still runs the rest.
TEST(Address, ReadsSchemeHostAndPortAsAUrlParserDoes) {
  for (const parse_case_t& c : kParseCases) {
    SCOPED_TRACE(c.what);
    const address_t a = parse_address(c.text);
    EXPECT_EQ(a.scheme, c.scheme) << c.text;
    EXPECT_EQ(a.host, c.host) << c.text;
    EXPECT_EQ(a.port, c.port) << c.text;
    EXPECT_EQ(a.path, c.path) << c.text;
  }
}

TEST(Address, OnlyWebAddressesNameASite) {
  EXPECT_TRUE(names_site(parse_address("http://bank.test/")));
  EXPECT_TRUE(names_site(parse_address("HTTPS://bank.test")));
  EXPECT_FALSE(names_site(parse_address("about:blank#://bank.test/")));
  EXPECT_FALSE(names_site(parse_address("https:///x"))) << "no host";
  EXPECT_FALSE(names_site(parse_address("bank.test/login"))) << "no scheme: a stored address, not a page's";
}

// Only blank and srcdoc after "about:" count, in any letter case and optionally followed by a
// fragment or query. A longer word, an authority, a host named "about", a bare word and the empty
// string do not count.
TEST(Address, BlankAndSrcdocFramesAreThePagesOwn) {
  for (const char* text : {"about:blank", "ABOUT:Blank", "about:blank#x", "about:srcdoc", "about:srcdoc?y"}) {
    EXPECT_TRUE(is_blank_or_srcdoc(text)) << text;
  }
  for (const char* text : {"about:config", "about:blankx", "https://about/blank", "blank", "about://blank", ""}) {
    EXPECT_FALSE(is_blank_or_srcdoc(text)) << text;
  }
}

// A fixed seed makes the 20000 addresses identical on every run, so a failure printed through
// SCOPED_TRACE can be reproduced. ASSERT stops at the first mismatch, because later ones would
// mostly repeat it.
TEST(Address, NoPartButSchemeAndAuthorityEverNamesTheHost) {
  testing_addresses::address_generator_t generate(20261213);
  for (int i = 0; i < 20000; ++i) {
    const testing_addresses::generated_address_t g = generate.next();
    SCOPED_TRACE(g.text);
    const address_t a = parse_address(g.text);
    // The generator sets host and port only for the four web spellings of the scheme, so for any
    // other scheme the parser must return empty host and port even though the text after "://"
    // looks like an authority.
    ASSERT_EQ(a.scheme, g.scheme);
    ASSERT_EQ(a.host, g.host);
    ASSERT_EQ(a.port, g.port);
    ASSERT_EQ(registrable_domain(a.host), registrable_domain(g.host));
    // An address without an authority cannot borrow a host from its other parts.
    ASSERT_EQ(parse_address(g.without_authority).host, "") << g.without_authority;
  }
}

}  // namespace
}  // namespace manifests::sites
