/*
 * Checks commercial_edition against stored values of is_commercialZR: only a value read as a
 * negative number yields false, while missing, zero, positive or non-numeric values yield true.
 */
#include "dialogs/settings_rules.h"

#include <gtest/gtest.h>

#include <optional>

#include "testing/memory_settings.h"

namespace dialogs {
namespace {

TEST(SettingsRules, OnlyANegativeNumberMakesTheInstallationNotCommercial) {
  struct commercial_case_t {
    const char* what;
    std::optional<std::u16string> value;
    bool expected;
  };
  const commercial_case_t kCases[] = {
      {.what = "missing counts as on", .value = std::nullopt, .expected = true},
      {.what = "a positive number is on", .value = u"1", .expected = true},
      {.what = "0 makes the read fail, which counts as on", .value = u"0", .expected = true},
      {.what = "a text that is not a number counts as on", .value = u"yes", .expected = true},
      {.what = "a negative number is off", .value = u"-1", .expected = false},
      {.what = "any negative number is off", .value = u"-20", .expected = false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    qvtest::memory_settings_t settings;
    if (c.value) settings.values[u"is_commercialZR"] = *c.value;
    EXPECT_EQ(commercial_edition(settings), c.expected);
    // reads counts lookups: one per call, including when the value is missing.
    EXPECT_EQ(settings.reads, 1);
  }
}

}  // namespace
}  // namespace dialogs
