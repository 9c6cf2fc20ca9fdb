// The training prompt's counter in the settings.
#include <gtest/gtest.h>

#include "feedback/training_prompt.h"
#include "testing/memory_settings.h"
#include "tracecore/test_sink.h"

namespace feedback {
namespace {

TEST(TrainingPrompt, ConsumesTheCounter) {
  const std::u16string name = u"@balloon_counter::TrainingPrompt";
  struct row_t {
    const char* what;
    const char16_t* stored;  // nullptr: missing
    bool answer;
    const char16_t* after;   // nullptr: not written
    const char* traced;
  } rows[] = {
      {.what = "missing: starts at 2", .stored = nullptr, .answer = true, .after = u"2", .traced = nullptr},
      {.what = "-1 starts again at 2", .stored = u"-1", .answer = true, .after = u"2", .traced = nullptr},
      {.what = "2 goes down to 1", .stored = u"2", .answer = true, .after = u"1", .traced = "counter=2"},
      {.what = "1 goes down to 0", .stored = u"1", .answer = true, .after = u"0", .traced = "counter=1"},
      {.what = "0: no more prompts", .stored = u"0", .answer = false, .after = nullptr, .traced = nullptr},
      {.what = "a text that is no number counts as missing", .stored = u"many", .answer = true, .after = u"2",
       .traced = nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    tracecore::testing::capture_t trace;
    qvtest::memory_settings_t settings;
    if (r.stored) settings.values[name] = r.stored;
    EXPECT_EQ(need_show_balloon_for_training(settings), r.answer);
    if (r.after) {
      ASSERT_EQ(settings.writes.size(), 1u);
      EXPECT_EQ(settings.writes[0].first, name);
      EXPECT_EQ(settings.writes[0].second, r.after);
    } else {
      EXPECT_TRUE(settings.writes.empty());
    }
    if (r.traced) {
      EXPECT_TRUE(trace.contains(r.traced)) << trace.dump();
    }
  }
}

TEST(TrainingPrompt, ThreeShowingsThenNone) {
  qvtest::memory_settings_t settings;
  int yes = 0;
  for (int i = 0; i < 6; ++i) yes += need_show_balloon_for_training(settings) ? 1 : 0;
  EXPECT_EQ(yes, 3);
}

}  // namespace
}  // namespace feedback
