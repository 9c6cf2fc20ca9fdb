#include <gtest/gtest.h>

#include "manifest/match_pattern.h"

using manifests::match_pattern;
using manifests::parse_match_pattern;

struct pattern_case_t {
  std::u16string text;
  int mode;
  std::u16string pattern;
  int selector;
  int options;
};

TEST(MatchPattern, ParseGivesModeTextAndOptions) {
  const pattern_case_t cases[] = {
      {u"", 0, u"", 0, 0},
      {u"https://a.example/x", 1, u"https://a.example/x", 0, 0},
      {u"[m0]:", 1, u"[m0]:", 0, 0},              // shorter than six: a literal text
      {u"[M0]:2:3:x", 1, u"[M0]:2:3:x", 0, 0},    // the prefix is case-sensitive
      {u"[m0]:2:3:a^dot;b", 2, u"a.b", 2, 3},
      {u"[m0]:3:2:a", 3, u"a", 3, 2},
      {u"[m0]:1:2:a", 1, u"a", 1, 2},
      {u"[m0]:0:2:a", 1, u"a", 0, 2},
      {u"[m0]:2:1:a", 0, u"a", 2, 1},              // option bit 1 clear: no pattern
      {u"[m0]:2:0:a", 0, u"a", 2, 0},
      {u"[m0]:2:7:a", 0, u"a", 2, 0},              // options outside 0..3 count as 0
      {u"[m0]:9:2:a", 1, u"a", 0, 2},              // selector outside 1..3 counts as 0
      {u"[m0]: 2x:  3:a", 2, u"a", 2, 3},          // blanks skipped, reading stops at a non-digit
      {u"[m0]:-2:2:a", 1, u"a", 0, 2},
      {u"[m0]:+3:2:a", 1, u"a", 0, 2},             // a sign is not a digit: "+3" reads as 0
      {u"[m0]:2:+2:a", 0, u"a", 2, 0},             // so a signed option turns no pattern on
      {u"[m0]: +2: -3:a", 0, u"a", 0, 0},          // blanks before a sign change nothing
      {u"[m0]:02:2:a", 2, u"a", 2, 2},             // leading zeros are digits
      {u"[m0]:2:2:", 2, u"", 2, 2},                // empty trailing piece
      {u"[m0]:2:2:https://x", 1, u"", 0, 0},       // five pieces: matches nothing
      {u"[m0]:2:2", 1, u"", 0, 0},
      {u"[m0]:2:2:^up;^at;^dot;^2dot;^semi;^", 2, u"^@.:semi;^", 2, 2},
  };
  for (const auto& c : cases) {
    match_pattern p = parse_match_pattern(c.text);
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(p.mode, c.mode);
    EXPECT_EQ(p.pattern, c.pattern);
    EXPECT_EQ(p.selector, c.selector);
    EXPECT_EQ(p.options, c.options);
  }
}

TEST(MatchPattern, CaretEscapes) {
  using manifests::unescape_caption;
  using manifests::unescape_pattern;
  const std::pair<std::string, std::string> captions[] = {
      {"a^2dot;b", "a:b"},   {"^up;x", "^x"},      {"x^", "x^"},        {"x^dot;y", "xdot;y"},
      {"x^up", "x^"},        {"x^2dot", "x:"},     {"x^abc", "xabc"},   {"^^up;", "^up;"},
      {"", ""},              {"plain", "plain"},
  };
  for (const auto& [in, out] : captions) EXPECT_EQ(unescape_caption(in), out) << in;
  EXPECT_EQ(unescape_pattern(u"h^dot;e^at;x^2dot;8^up;"), u"h.e@x:8^");
  EXPECT_EQ(unescape_pattern(u"x^dot"), u"x.");
  EXPECT_EQ(manifests::escape_caption("a:b^c"), "a^2dot;b^up;c");
  EXPECT_EQ(unescape_caption(manifests::escape_caption("::^^;^up;")), "::^^;^up;");
}
