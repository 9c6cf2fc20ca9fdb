#include "manifest/locations/url_domain.h"

#include <gtest/gtest.h>

#include "platform/utf.h"

namespace {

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
      {.what = "dots in the scheme do not count", .url = u"x.y.z://host/", .domain = u"host"},
      {.what = "case kept", .url = u"HTTPS://WWW.Example.COM/", .domain = u"Example.COM"},
      {.what = "empty", .url = u"", .domain = u""},
      {.what = "host starting with a dot", .url = u"http://.com/", .domain = u".com"},
      {.what = "only the first :// starts the host", .url = u"a://b.c.d/e://f.g.h", .domain = u"c.d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::utf16_to_utf8(manifest_locations::url_domain(c.url)), platform::utf16_to_utf8(c.domain));
  }
}

}  // namespace
