/*
 * Checks the two plain helpers behind the form-choice list: list_texts, which turns candidate
 * forms into display texts given an other-form string, and chosen_form, which maps a selected list
 * position to an index into the items. Each test runs a table of cases, traced by what.
 */
#include "dialogs/form_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dialogs/form_items.h"

namespace manifestformselection_implementation {
namespace {

// Passed to list_texts as the other-form string; an unnamed form is expected to read as its
// manifest's form 0 name, then " - ", then this.
constexpr char16_t kOtherForm[] = u"another form";

struct texts_case_t {
  const char* what;
  std::vector<form_item_t> items;
  std::vector<std::u16string> expected;
};

// The rows show the order of the rules: equal texts first get " (form N)" with the form index, and
// texts still equal then get " #k" counting among the duplicates, so two "Sign in" forms both at
// index 0 read "Sign in (form 0) #1" and "#2". Equality is judged on the displayed text, so an
// unnamed form reading like a named one gets the suffix too, and an unnamed form with no form 0
// reads empty. Names arrive as UTF-8 and come back as UTF-16.
TEST(FormListTexts, EachItemHasOneTextInOrderAndEqualTextsAreToldApart) {
  const texts_case_t kCases[] = {
      {.what = "named forms keep their names, in order",
       .items = {qvtest::named_form("Mail", 0), qvtest::named_form("Calendar", 1)},
       .expected = {u"Mail", u"Calendar"}},
      {.what = "a form without a name shows its manifest's form 0 name and the other-form string",
       .items = {qvtest::named_form("Mail", 0),
                 qvtest::unnamed_form("Mail", 1)},
       .expected = {u"Mail", u"Mail - another form"}},
      {.what = "without a form 0 in its manifest an unnamed form shows nothing",
       .items = {qvtest::named_form("Mail", 0), qvtest::unnamed_form(std::nullopt, 3)},
       .expected = {u"Mail", u""}},
      {.what = "a form 0 without a name still gives the separator and the string",
       .items = {qvtest::named_form("Bank", 0),
                 qvtest::unnamed_form("", 1)},
       .expected = {u"Bank", u" - another form"}},
      {.what = "equal names get the form index",
       .items = {qvtest::named_form("Sign in", 0),
                 qvtest::named_form("Other", 0),
                 qvtest::named_form("Sign in", 1)},
       .expected = {u"Sign in (form 0)", u"Other", u"Sign in (form 1)"}},
      {.what = "equal names with the same form index (two manifests) get their position as well",
       .items = {qvtest::named_form("Sign in", 0), qvtest::named_form("Sign in", 0)},
       .expected = {u"Sign in (form 0) #1", u"Sign in (form 0) #2"}},
      {.what = "an unnamed form equal to a named one is told apart too",
       .items = {qvtest::named_form("Mail - another form", 0),
                 qvtest::unnamed_form("Mail", 1)},
       .expected = {u"Mail - another form (form 0)", u"Mail - another form (form 1)"}},
      {.what = "two empty texts are told apart",
       .items = {qvtest::unnamed_form(std::nullopt, 2), qvtest::unnamed_form(std::nullopt, 5)},
       .expected = {u" (form 2)", u" (form 5)"}},
      {.what = "UTF-8 names become UTF-16",
       .items = {qvtest::named_form("Anmeldung \xc3\xbc", 0), qvtest::named_form("\xe2\x82\xac", 1)},
       .expected = {u"Anmeldung \u00fc", u"\u20ac"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::u16string> texts = list_texts(c.items, kOtherForm);
    EXPECT_EQ(texts, c.expected);
  }
}

// Two of the three share index 0, so the form index alone would not separate them; each pair of
// texts must still differ.
TEST(FormListTexts, TextsAreDistinctWheneverTheItemsDiffer) {
  // Three forms that would read the same: each must still be recognisable.
  std::vector<form_item_t> items = {qvtest::named_form("A", 0),
                                    qvtest::named_form("A", 0),
                                    qvtest::named_form("A", 1)};
  std::vector<std::u16string> texts = list_texts(items, kOtherForm);
  // Checked first so that the indexing below stays in range.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_NE(texts[0], texts[1]);
  EXPECT_NE(texts[0], texts[2]);
  EXPECT_NE(texts[1], texts[2]);
}

// chosen is signed 64-bit so that -1 and extreme values can be passed; only 0 <= chosen < count
// designates a form, so an empty list gives none for any value.
TEST(FormListChosen, OnlyAPositionInsideTheListDesignatesAForm) {
  struct chosen_case_t {
    const char* what;
    std::int64_t chosen;
    std::size_t count;
    std::optional<std::size_t> expected;
  };
  const chosen_case_t kCases[] = {
      {.what = "nothing chosen", .chosen = -1, .count = 3, .expected = std::nullopt},
      {.what = "the first", .chosen = 0, .count = 3, .expected = 0},
      {.what = "the last", .chosen = 2, .count = 3, .expected = 2},
      {.what = "one past the end", .chosen = 3, .count = 3, .expected = std::nullopt},
      {.what = "an empty list", .chosen = 0, .count = 0, .expected = std::nullopt},
      {.what = "a large negative value", .chosen = INT64_MIN, .count = 3, .expected = std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(chosen_form(c.chosen, c.count), c.expected);
  }
}

}  // namespace
}  // namespace manifestformselection_implementation
