// The typed reading rules shared by every settings implementation.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "agent/settings/memory_settings.h"
#include "agent/settings/setting_text.h"
#include "platform/utf.h"

namespace agent_settings {
namespace {

// A nullopt `number` means the text must be rejected, not read as 0.
struct int_case_t {
  const char* what;
  const char16_t* text;
  std::optional<std::int32_t> number;
};

// The cases pin down the accepted form: spaces or tabs around, at most one sign, ASCII decimal
// digits only, and a value within int32. "2147483648" is INT32_MAX + 1 and must fail rather than
// wrap; U+FF11 is a Unicode digit but is still refused.
TEST(SettingText, ParsesDecimalIntegersOnly) {
  const int_case_t cases[] = {
      {.what = "plain digits", .text = u"42", .number = 42},
      {.what = "zero", .text = u"0", .number = 0},
      {.what = "leading zeros", .text = u"007", .number = 7},
      {.what = "negative", .text = u"-1", .number = -1},
      {.what = "explicit plus", .text = u"+2", .number = 2},
      {.what = "spaces around", .text = u"  12\t", .number = 12},
      {.what = "largest", .text = u"2147483647", .number = 2147483647},
      {.what = "smallest", .text = u"-2147483648", .number = INT32_MIN},
      {.what = "one past the largest", .text = u"2147483648", .number = std::nullopt},
      {.what = "one past the smallest", .text = u"-2147483649", .number = std::nullopt},
      {.what = "far too long", .text = u"99999999999999999999999", .number = std::nullopt},
      {.what = "empty", .text = u"", .number = std::nullopt},
      {.what = "spaces only", .text = u"   ", .number = std::nullopt},
      {.what = "sign only", .text = u"-", .number = std::nullopt},
      {.what = "a word", .text = u"yes", .number = std::nullopt},
      {.what = "trailing letters", .text = u"1x", .number = std::nullopt},
      {.what = "hexadecimal", .text = u"0x10", .number = std::nullopt},
      {.what = "space inside", .text = u"1 2", .number = std::nullopt},
      {.what = "two signs", .text = u"--1", .number = std::nullopt},
      {.what = "fraction", .text = u"1.5", .number = std::nullopt},
      {.what = "full-width digit", .text = u"\uFF11", .number = std::nullopt},
  };
  // SCOPED_TRACE attaches the case's description to any failure reported in this iteration.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse_setting_int(c.text), c.number);
  }
}

// `fallback` is what query_flag must return when the text gives no verdict.
struct flag_case_t {
  const char* what;
  const char16_t* text;  // nullptr: the setting is absent
  bool fallback;
  bool expected;
};

// Read through memory_settings_t, so that the path from the stored text to the flag is the one
// every implementation takes.
TEST(SettingText, FlagsReadAboveZeroTrueBelowZeroFalseAndOtherwiseTheDefault) {
  // The rule is numeric: a parsed value above 0 is true and below 0 is false. Zero, words such as
  // "yes" or "true", empty text and an absent setting all return the fallback, so each is tried
  // with the fallback that would expose a wrong answer.
  const flag_case_t cases[] = {
      {.what = "1 is true", .text = u"1", .fallback = false, .expected = true},
      {.what = "2 is true", .text = u"2", .fallback = false, .expected = true},
      {.what = "-1 is false over a true default", .text = u"-1", .fallback = true, .expected = false},
      {.what = "0 leaves a true default", .text = u"0", .fallback = true, .expected = true},
      {.what = "0 leaves a false default", .text = u"0", .fallback = false, .expected = false},
      {.what = "yes leaves a false default", .text = u"yes", .fallback = false, .expected = false},
      {.what = "yes leaves a true default", .text = u"yes", .fallback = true, .expected = true},
      {.what = "true is not a number", .text = u"true", .fallback = false, .expected = false},
      {.what = "empty leaves the default", .text = u"", .fallback = true, .expected = true},
      {.what = "absent leaves a true default", .text = nullptr, .fallback = true, .expected = true},
      {.what = "absent leaves a false default", .text = nullptr, .fallback = false, .expected = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh store, so an earlier put cannot leak into it; when text is null the
    // name is never put at all.
    memory_settings_t settings;
    if (c.text) settings.put(u"flag", c.text);
    EXPECT_EQ(settings.query_flag(u"flag", c.fallback), c.expected);
  }
}

// Each value makes a round trip: its text must equal std::to_string's digits, set_int must store
// exactly that text, and query_int must parse it back. INT32_MIN is included because its magnitude
// has no positive int32.
TEST(SettingText, IntegersAreWrittenAsDecimalDigitsAndReadBack) {
  const std::int32_t values[] = {0, 7, -7, 1234567, INT32_MAX, INT32_MIN};
  for (std::int32_t v : values) {
    SCOPED_TRACE(v);
    std::u16string text = setting_text_from_int(v);
    // The text is converted to UTF-8 so it can be compared with std::to_string's narrow string;
    // the digits are ASCII either way.
    EXPECT_EQ(platform::utf16_to_utf8(text), std::to_string(v));
    memory_settings_t settings;
    EXPECT_EQ(settings.set_int(u"n", v), kStatusOk);
    EXPECT_EQ(settings.value(u"n"), text);
    EXPECT_EQ(settings.query_int(u"n"), v);
  }
}

}  // namespace
}  // namespace agent_settings
