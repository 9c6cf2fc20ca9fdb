// The icon menu shaped for each state word, applied to the template's items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feedback/menu_shaping.h"

namespace feedback {
namespace {

// The template's first submenu: add, edit, start the logon manager, a separator, help.
std::vector<menu_entry_t> template_items() {
  // A zero id with empty text stands for the separator, which several shapes keep.
  return {{item_add_profile, u"add"}, {item_edit_profile, u"edit"}, {item_start_flm, u"flm"}, {0, u""}, {item_help, u"help"}};
}

// Renders a text id as "#<id>", so the expected items show which text was chosen. Edits that take
// the domain get "(%s)" appended and filled in, so 40137 becomes "#40137(bank.example)".
std::u16string text_of(const menu_edit_t& e) {
  std::string s = "#" + std::to_string(e.text);
  std::u16string text(s.begin(), s.end());
  return e.format_domain ? format_with_domain(text + u"(%s)", u"bank.example") : text;
}

// The items after the edits, and the default item if the shape names one.
struct shaped_t {
  std::vector<menu_entry_t> items;
  std::optional<unsigned> default_item;
};

// Starts from a fresh template for each word, so edits from one row never reach the next.
shaped_t shaped(std::uint32_t word) {
  shaped_t out{template_items(), {}};
  const menu_shape_t shape = shape_menu(word);
  apply_edits(out.items, shape.edits, text_of);
  out.default_item = shape.default_item;
  return out;
}

// One letter per state bit. The rows OR them together, and A appears in every row.
constexpr std::uint32_t T = state_page_trained, F = state_fingers_enrolled, P = state_personal_mode,
                        M = state_managed, W = state_password_change, A = state_always;

TEST(MenuShaping, EveryBranchOfTheStateWord) {
  struct row_t {
    const char* what;
    std::uint32_t word;
    std::vector<menu_entry_t> items;
    // Rows that name no default expect the shape to leave the default unset.
    std::optional<unsigned> default_item = std::nullopt;
  } rows[] = {
      {.what = "trained, neither personal nor managed: the template as it is",
       .word = A | T | F,
       .items = template_items()},
      {.what = "trained in personal mode: fill-in first and the default, no logon manager",
       .word = A | T | F | P,
       .items = {{item_request_fillin, u"#40135"}, {item_edit_profile, u"#40136"}, {item_add_profile, u"#40148"},
                 {0, u""}, {item_dashboard, u"#40138"}, {item_help, u"help"}},
       .default_item = item_request_fillin},
      {.what = "trained in a managed installation shapes the same way",
       .word = A | T | M,
       .items = {{item_request_fillin, u"#40135"}, {item_edit_profile, u"#40136"}, {item_add_profile, u"#40148"},
                 {0, u""}, {item_dashboard, u"#40138"}, {item_help, u"help"}},
       .default_item = item_request_fillin},
      {.what = "password-change screen with fingers: train it, the default",
       .word = A | W | F,
       .items = {{item_train_password_change, u"#40147"}, {item_dashboard, u"#40138"}, {0, u""}, {item_help, u"help"}},
       .default_item = item_train_password_change},
      {.what = "password-change screen without fingers: no action, the default",
       .word = A | W | P,
       .items = {{item_no_action, u"#40000"}, {item_dashboard, u"#40138"}, {0, u""}, {item_help, u"help"}},
       .default_item = item_no_action},
      {.what = "trained wins over the password-change bit",
       .word = A | T | W | F,
       .items = template_items()},
      {.what = "untrained with fingers: add a logon, and the two never-prompt items",
       .word = A | F,
       .items = {{item_add_profile, u"#40001"}, {item_dont_prompt_site, u"#40128"},
                 {item_dont_prompt_global, u"#40006"}, {0, u""}, {item_help, u"help"}}},
      {.what = "untrained with fingers in personal mode: add a logon for the domain, the default",
       .word = A | F | P,
       .items = {{item_add_profile, u"#40137(bank.example)"}, {item_dashboard, u"#40138"}, {0, u""},
                 {item_icon_settings, u"#40139"}, {item_help, u"help"}},
       .default_item = item_add_profile},
      {.what = "untrained without fingers: no action, and the two never-prompt items",
       .word = A,
       .items = {{item_no_action, u"#40000"}, {item_dont_prompt_site, u"#40128"},
                 {item_dont_prompt_global, u"#40006"}, {0, u""}, {item_help, u"help"}}},
      {.what = "untrained without fingers in a managed installation: only the separator stays",
       .word = A | M,
       .items = {{0, u""}}},
  };
  // Both the item list and the default are compared, so a shape that reorders items or picks
  // another default fails here.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const shaped_t got = shaped(r.word);
    EXPECT_EQ(got.items, r.items);
    EXPECT_EQ(got.default_item, r.default_item);
  }
}

// Named items map to fixed commands. Ids from 29014 to 29513 map to themselves, while 29514, 29011
// and 0 map to no command.
TEST(MenuShaping, ItemsMapToTheirCommands) {
  struct row_t {
    const char* what;
    unsigned item;
    std::optional<int> command;
  } rows[] = {
      {.what = "add profile", .item = item_add_profile, .command = 29001},
      {.what = "edit profile", .item = item_edit_profile, .command = 29002},
      {.what = "logon manager", .item = item_start_flm, .command = 29003},
      {.what = "help", .item = item_help, .command = 29007},
      {.what = "train a password change", .item = item_train_password_change, .command = 29012},
      {.what = "no action", .item = item_no_action, .command = 29004},
      {.what = "never prompt", .item = item_dont_prompt_global, .command = 29005},
      {.what = "never prompt here", .item = item_dont_prompt_site, .command = 29006},
      {.what = "dashboard", .item = item_dashboard, .command = 29008},
      {.what = "icon settings", .item = item_icon_settings, .command = 29009},
      {.what = "request a fill-in", .item = item_request_fillin, .command = 29010},
      {.what = "the first extra item", .item = 29014, .command = 29014},
      {.what = "an extra item", .item = 29100, .command = 29100},
      {.what = "the last extra item", .item = 29513, .command = 29513},
      {.what = "just past the extra items", .item = 29514, .command = std::nullopt},
      {.what = "the double-click command is no item", .item = 29011, .command = std::nullopt},
      {.what = "nothing chosen", .item = 0, .command = std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(command_for_item(r.item), r.command);
  }
}

// Only the first "%s" is replaced. The domain goes in as plain text, so a "%s" inside it stays
// literal and "%d" is left alone.
TEST(MenuShaping, TheDomainGoesIntoTheFirstPlaceholderOnly) {
  EXPECT_EQ(format_with_domain(u"Add a logon for %s", u"bank.example"), u"Add a logon for bank.example");
  EXPECT_EQ(format_with_domain(u"%s and %s", u"a"), u"a and %s");
  EXPECT_EQ(format_with_domain(u"Add a logon", u"a"), u"Add a logon");
  EXPECT_EQ(format_with_domain(u"Add %d %s", u"%s"), u"Add %d %s") << "the domain is text, never a format";
}

}  // namespace
}  // namespace feedback
