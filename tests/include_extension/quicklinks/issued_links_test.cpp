// The registry of issued profile links on its own, with a clock the test moves.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "include_extension/quicklinks/issued_links.h"
#include "include_extension/quicklinks/profile_link.h"

namespace qvext::quicklinks {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh registry whose clock is the fixture's now.
class IssuedLinks : public ::testing::Test {
 protected:
  // Starts at the clock's epoch; tests add durations to age the issued links.
  issued_links_t::clock_t::time_point now{};  // moved by the tests
  // The lambda reads now through this on every call, so each change a test makes to now is seen by
  // the registry at once.
  issued_links_t links{[this] { return now; }};
};

// A take succeeds only when both the comparable address and the ID text match an issued entry.
TEST_F(IssuedLinks, TakenOnceForTheSameAddressAndId) {
  links.issue(u"https://bank.test/login", u"12");
  EXPECT_FALSE(links.take(u"https://bank.test/login", u"13")) << "another profile";
  EXPECT_FALSE(links.take(u"https://other.test/login", u"12")) << "another site";
  // The query is part of the compared address, so "?x=1" makes it another address.
  EXPECT_FALSE(links.take(u"https://bank.test/login?x=1", u"12")) << "another address of the site";
  // The three refused takes above leave the one issued link in place.
  EXPECT_EQ(links.pending(), 1u) << "a refused take consumes nothing";
  EXPECT_TRUE(links.take(u"https://bank.test/login", u"12"));
  // A successful take removes the entry, so the same pair is refused the second time.
  EXPECT_FALSE(links.take(u"https://bank.test/login", u"12")) << "used twice";
  EXPECT_EQ(links.pending(), 0u);
}

// Issuing the same address and ID twice keeps two entries rather than merging them, so exactly two
// takes succeed.
TEST_F(IssuedLinks, TwoLinksToOneAddressCountTwice) {
  links.issue(u"https://bank.test/", u"5");
  links.issue(u"https://bank.test/", u"5");
  EXPECT_TRUE(links.take(u"https://bank.test/", u"5"));
  EXPECT_TRUE(links.take(u"https://bank.test/", u"5"));
  EXPECT_FALSE(links.take(u"https://bank.test/", u"5"));
}

// Ages two links issued 30s apart to the boundary of the first one's lifetime.
TEST_F(IssuedLinks, ExpireAfterTheirLifetime) {
  links.issue(u"https://a.test/", u"1");
  now += 30s;
  links.issue(u"https://b.test/", u"2");
  // now becomes 30s + (kLifetime - 30s - 1ms) = kLifetime - 1ms, so the first link is 1ms short of
  // its lifetime and both still count.
  now += issued_links_t::kLifetime - 30s - 1ms;
  EXPECT_EQ(links.pending(), 2u) << "just inside the first link's lifetime";
  // now equals kLifetime: the first link has reached its lifetime and expires, while the second is
  // kLifetime - 30s old.
  now += 1ms;
  EXPECT_FALSE(links.take(u"https://a.test/", u"1")) << "the first one is exactly as old as its lifetime";
  EXPECT_TRUE(links.take(u"https://b.test/", u"2")) << "the later one still counts";
}

TEST_F(IssuedLinks, TheOldestGoesWhenFull) {
  // Issues kCapacity + 1 links, IDs "0" to kCapacity, to the same address; the last one overflows
  // the registry by one.
  for (std::size_t i = 0; i <= issued_links_t::kCapacity; ++i) {
    const std::string id = std::to_string(i);
    // The digits are ASCII, so a char-by-char copy gives the UTF-16 ID text.
    links.issue(u"https://bank.test/", std::u16string(id.begin(), id.end()));
  }
  // The registry keeps at most kCapacity entries; an issue beyond that drops the oldest, here ID
  // "0".
  EXPECT_EQ(links.pending(), issued_links_t::kCapacity);
  EXPECT_FALSE(links.take(u"https://bank.test/", u"0")) << "pushed out by the newest";
  EXPECT_TRUE(links.take(u"https://bank.test/", u"1"));
  const std::string last = std::to_string(issued_links_t::kCapacity);
  // The newest link, ID kCapacity, is the one that pushed "0" out and remains takeable.
  EXPECT_TRUE(links.take(u"https://bank.test/", std::u16string(last.begin(), last.end())));
}

// The browser hands back the address it loaded, which may differ in the ways it normalises.
TEST(ComparableAddress, OnlyTheBrowsersNormalisationsDoNotCount) {
  // Each row says whether an issued and a loaded address must compare equal after
  // comparable_address.
  struct row_t {
    const char* what;
    const char16_t* issued;
    const char16_t* loaded;
    bool same;
  };
  // Only scheme and host are compared case-blind, and a missing path becomes "/"; the path, query,
  // another host or another scheme keep addresses apart.
  const row_t rows[] = {
      {.what = "identical", .issued = u"https://bank.test/login?x=1", .loaded = u"https://bank.test/login?x=1", .same = true},
      {.what = "scheme and host in capitals", .issued = u"HTTPS://Bank.Test/login", .loaded = u"https://bank.test/login",
       .same = true},
      {.what = "a host without a path gets /", .issued = u"https://bank.test", .loaded = u"https://bank.test/", .same = true},
      {.what = "a host and query without a path", .issued = u"https://bank.test?x=1", .loaded = u"https://bank.test/?x=1",
       .same = true},
      {.what = "a host and port", .issued = u"http://bank.test:8080", .loaded = u"http://bank.test:8080/", .same = true},
      {.what = "the path's case counts", .issued = u"https://bank.test/Login", .loaded = u"https://bank.test/login",
       .same = false},
      {.what = "the query's case counts", .issued = u"https://bank.test/?X=1", .loaded = u"https://bank.test/?x=1",
       .same = false},
      {.what = "another host", .issued = u"https://bank.test/", .loaded = u"https://bank.test.evil.test/", .same = false},
      {.what = "another scheme", .issued = u"https://bank.test/", .loaded = u"http://bank.test/", .same = false},
      {.what = "no scheme stays as it is", .issued = u"bank.test/login", .loaded = u"bank.test/login", .same = true},
      {.what = "empty", .issued = u"", .loaded = u"", .same = true},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    // Compares the two normalised forms rather than fixed outputs; the two checks below pin exact
    // results.
    EXPECT_EQ(comparable_address(r.issued) == comparable_address(r.loaded), r.same);
  }
  EXPECT_EQ(comparable_address(u"HTTPS://Bank.Test"), u"https://bank.test/");
  // A mailto address comes back unchanged, capitals included.
  EXPECT_EQ(comparable_address(u"mailto:Ann@Bank.test"), u"mailto:Ann@Bank.test");
}

// leading_decimal reads an optional sign and then the digits up to the first non-digit.
TEST(LeadingDecimal, LeadingDigitsWithinThirtyTwoBits) {
  struct row_t {
    const char* what;
    const char16_t* text;
    std::optional<std::int32_t> value;
  };
  // No digit, or a value outside the 32-bit range, gives nullopt; a leading blank is not skipped.
  // The smallest value is written as -2147483647 - 1 because the literal 2147483648 does not fit
  // an int.
  const row_t rows[] = {
      {.what = "digits", .text = u"42", .value = 42},
      {.what = "digits then more", .text = u"7&x=1", .value = 7},
      {.what = "a sign", .text = u"-3", .value = -3},
      {.what = "a plus sign", .text = u"+3", .value = 3},
      {.what = "leading zeros", .text = u"007", .value = 7},
      {.what = "the largest", .text = u"2147483647", .value = 2147483647},
      {.what = "the smallest", .text = u"-2147483648", .value = -2147483647 - 1},
      {.what = "one past the largest", .text = u"2147483648", .value = std::nullopt},
      {.what = "far too large", .text = u"99999999999999999999", .value = std::nullopt},
      {.what = "empty", .text = u"", .value = std::nullopt},
      {.what = "a sign alone", .text = u"-", .value = std::nullopt},
      {.what = "a letter first", .text = u"x1", .value = std::nullopt},
      {.what = "a blank first", .text = u" 1", .value = std::nullopt},
  };
  // Each row is traced by its description so a failure names the case.
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(leading_decimal(r.text), r.value);
  }
}

}  // namespace
}  // namespace qvext::quicklinks
