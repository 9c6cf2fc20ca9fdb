// The configuration texts: the category list and the settraceinfo grammar.
#include <gtest/gtest.h>

#include <string>

#include "tracecore/trace.h"
#include "tracecore/trace_info.h"

using namespace tracecore;

TEST(TraceInfo, ListsEveryCategoryUnderTheComponentName) {
  // The text starts with the component name between '..#' and '#..' on a line of its own, then one
  // line per category made of 0x, eight hex digits, '=' and the description; counting newlines
  // checks that nothing else is there.
  std::string text = traceinfo_text("qvffcli");
  EXPECT_EQ(text.rfind("..#qvffcli#..\n", 0), 0u) << text;
  EXPECT_NE(text.find("0x00000004=restore to the point befere last set\n"), std::string::npos);
  EXPECT_NE(text.find("0x40000000=as usual no: MDI calls\n"), std::string::npos);
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 1 + categories().size());
  // Every bit is listed once and they are distinct.
  std::uint32_t seen = 0;
  // A bit that is already in seen would mean two categories share it.
  for (const auto& c : categories()) {
    EXPECT_EQ(seen & c.bit, 0u);
    seen |= c.bit;
  }
}

TEST(TraceInfo, ParsesEntries) {
  using a = settrace_request_t;
  // Entries split at ';' or a newline, and each one is name=value. The name matches regardless of
  // case and surrounding spaces, or in its '..#name#..' form. The value's '|'-separated tokens are
  // hex after 0x, plain decimal (16 is 0x10) or a category description in any case. Unknown words
  // and numbers over 32 bits, such as 0x1FFFFFFFF, are counted and skipped. For all, bit 0x1
  // clears, 0x2 sets all and 0x4 restores; 0x7 clears and 0x6 sets all, so clear outranks set-all,
  // which outranks restore.
  struct { const char* text; a::action_t action; std::uint32_t mask; std::size_t unknown; } cases[] = {
      {"qvffcli=0x00800000", a::set_mask, 0x00800000, 0},
      {"qvffcli=0x00800000|0x01000000", a::set_mask, 0x01800000, 0},
      {" QVFFCLI = IE: detection | ie: FORM MATCH ", a::set_mask, 0x01800000, 0},
      {"qvffcli=fbwin: alien messages wo/ WM_NCHITTEST, WM_SETCURSOR", a::set_mask, 0x00020000, 0},
      {"qvffcli=fbwin: trace prefix wls+owner|16", a::set_mask, 0x00200010, 0},
      {"..#qvffcli#..=0x08000000", a::set_mask, 0x08000000, 0},
      {"qvffcli=", a::set_mask, 0, 0},
      {"qvffcli=bogus|0x10000000|0x1FFFFFFFF", a::set_mask, 0x10000000, 2},
      {"other=0x2;qvffcli=0x4000000", a::set_mask, 0x04000000, 0},
      {"qvffcli=0x1\nqvffcli=0x2", a::set_mask, 0x2, 0},  // the last entry wins
      {"all=0x1", a::clear, 0, 0},
      {"all=do not trace", a::clear, 0, 0},
      {"all=trace all", a::set_all, 0, 0},
      {"all=0x4", a::restore, 0, 0},
      {"all=0x6", a::set_all, 0, 0},
      {"all=0x7", a::clear, 0, 0},
      {"qvffcli=0x800000;all=0x2", a::set_all, 0, 0},
      {"all=0x00800000;qvffcli=0x8", a::set_mask, 0x8, 0},  // "all" without a switch: no effect
      {"all=0x00800000", a::none, 0, 0},
      {"", a::none, 0, 0},
      {"no equals sign; ;;", a::none, 0, 0},
      {"other=0x2", a::none, 0, 0},
  };
  for (auto& c : cases) {
    auto r = parse_settraceinfo(c.text, "qvffcli");
    EXPECT_EQ(r.action, c.action) << c.text;
    if (c.action == a::set_mask) {
      EXPECT_EQ(r.mask, c.mask) << c.text;
    }
    EXPECT_EQ(r.unknown_tokens, c.unknown) << c.text;
  }
}

TEST(TraceInfo, AppliesRequestsToTheMask) {
  using a = settrace_request_t;
  // none writes nothing and reports the current mask; set_mask writes and reports the new mask;
  // the three switches write and report -1, and restore keeps the current mask when no previous
  // one is given.
  struct { a request; std::uint32_t current; std::optional<std::uint32_t> previous; bool write; std::uint32_t mask; int result; } cases[] = {
      {{a::none, 0, 0}, 0x30, {}, false, 0x30, 0x30},
      {{a::set_mask, 0x01800000, 0}, 0x30, {}, true, 0x01800000, 0x01800000},
      {{a::clear, 0, 0}, 0x30, {}, true, 0, -1},
      {{a::set_all, 0, 0}, 0x30, {}, true, 0xFFFFFFFFu, -1},
      {{a::restore, 0, 0}, 0x30, 0x10, true, 0x10, -1},
      {{a::restore, 0, 0}, 0x30, {}, true, 0x30, -1},
  };
  for (auto& c : cases) {
    auto m = apply_settrace(c.request, c.current, c.previous);
    EXPECT_EQ(m.write, c.write);
    EXPECT_EQ(m.mask, c.mask);
    EXPECT_EQ(m.result, c.result);
  }
}
