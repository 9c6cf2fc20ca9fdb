/*
 * Checks the UTF-8, UTF-16 and wide conversions and the ASCII case folding of platform/utf.h:
 * round trips from empty text to a four-byte character and an embedded NUL, and malformed input
 * that becomes U+FFFD without throwing.
 */
#include <gtest/gtest.h>

#include "platform/utf.h"

using platform::utf16_to_utf8;
using platform::utf8_to_utf16;

TEST(Utf, RoundTripsEveryPlane) {
  // The last case is built with explicit lengths so its embedded NUL is kept; U+1F511 takes four
  // bytes in UTF-8 and a surrogate pair in UTF-16.
  struct { std::string utf8; std::u16string utf16; } cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x94\x91", u"\U0001F511"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (auto& c : cases) {
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8) << c.utf8;
    // Wide text is checked only through its inverse conversion, so no particular wide
    // representation is asserted.
    EXPECT_EQ(platform::wide_to_utf8(platform::utf8_to_wide(c.utf8)), c.utf8);
    EXPECT_EQ(platform::wide_to_utf16(platform::utf16_to_wide(c.utf16)), c.utf16);
  }
}

TEST(Utf, BadInputBecomesReplacementNeverThrows) {
  // Each case expects one U+FFFD per byte of the rejected sequence, e.g. the three bytes of an
  // encoded surrogate give three.
  struct { std::string in; std::u16string out; } cases[] = {
      {"\xFF", u"\uFFFD"},
      {"\xC3", u"\uFFFD"},                 // cut short
      {"\xC0\xAF", u"\uFFFD\uFFFD"},       // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"a\xE2\x82", u"a\uFFFD\uFFFD"},
  };
  for (auto& c : cases) EXPECT_EQ(utf8_to_utf16(c.in), c.out);
  // A lone high or low surrogate becomes U+FFFD, the three UTF-8 bytes EF BF BD, and the character
  // after it is still converted.
  EXPECT_EQ(utf16_to_utf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(utf16_to_utf8(std::u16string(1, char16_t(0xDC00)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(Utf, AsciiCaseFoldingLeavesOtherLettersAlone) {
  // Only A to Z are lowered; the bytes of É stay as they are in both overloads.
  EXPECT_EQ(platform::ascii_lower("MozillaUI\xC3\x89"), "mozillaui\xC3\x89");
  EXPECT_EQ(platform::ascii_lower(u"ABC\u00C9"), u"abc\u00C9");
  EXPECT_TRUE(platform::iequals_ascii("QvFfCli", "qvffcli"));
  // A prefix is not equal, even though every compared letter matches.
  EXPECT_FALSE(platform::iequals_ascii("qvffcli", "qvffcl"));
}
