// The typed forms over a store of texts: defaults on failure, and the traces of a failed write.
#include <gtest/gtest.h>

#include "agent/settings/memory_settings.h"
#include "tracecore/test_sink.h"

namespace agent_settings {
namespace {

// A text that does not parse, like a path, gives nullopt from query_int, just as an absent name
// does.
TEST(TextSettings, QueriesAnswerTheStoredTextOrTheDefault) {
  memory_settings_t settings{{u"quicklink_filename", u"C:\\links.txt"}, {u"@balloon_counter::TrainingPrompt", u"3"}};
  EXPECT_EQ(settings.query_text(u"quicklink_filename", u"none"), u"C:\\links.txt");
  EXPECT_EQ(settings.query_text(u"dontpromptlist_filename", u"none"), u"none");
  EXPECT_EQ(settings.query_int(u"@balloon_counter::TrainingPrompt"), 3);
  EXPECT_EQ(settings.query_int(u"quicklink_filename"), std::nullopt) << "a path is not a number";
  EXPECT_EQ(settings.query_int(u"absent"), std::nullopt);
}

// The empty text is returned in place of the default, because only a failed query gives the
// default.
TEST(TextSettings, AStoredEmptyTextIsAValueNotAFailure) {
  memory_settings_t settings{{u"quicklink_filename", u""}};
  EXPECT_EQ(settings.query_text(u"quicklink_filename", u"default"), u"");
}

// fail_with makes every call answer that status, so reads fall back despite the stored values, and
// the write fails and is traced with the status. Switching back to kStatusOk shows 5 still stored,
// proving the failed write never touched the store.
TEST(TextSettings, WithoutTheLibraryEveryReadGivesItsDefaultAndEveryWriteFails) {
  memory_settings_t settings{{u"is_personalmode", u"1"}, {u"show_training_prompt", u"5"}};
  settings.fail_with(kStatusNotImplemented);
  tracecore::testing::capture_t trace;
  EXPECT_EQ(settings.query_text(u"is_personalmode", u"x"), u"x");
  EXPECT_FALSE(settings.query_flag(u"is_personalmode", false));
  EXPECT_TRUE(settings.query_flag(u"is_personalmode", true));
  EXPECT_EQ(settings.query_int(u"show_training_prompt"), std::nullopt);
  EXPECT_EQ(settings.set_int(u"show_training_prompt", 4), kStatusNotImplemented);
  EXPECT_TRUE(trace.contains("0x80004001 cannot set 'show_training_prompt'")) << trace.dump();
  settings.fail_with(kStatusOk);
  EXPECT_EQ(settings.query_int(u"show_training_prompt"), 5) << "the failed write changed nothing";
}

struct set_failure_case_t {
  const char* what;
  std::int32_t status;
  const char* line;  // the whole error text
};

// Each status gives one 'E' line. Not-found reads INSTALLATION, and other statuses appear as eight
// hex digits, e.g. kStatusUnexpected as 0x8000FFFF. Every line names the setting, and the value is
// searched for in the whole trace to prove it never appears.
TEST(TextSettings, AFailedWriteIsTracedAsAnErrorWithTheNameButNeverTheValue) {
  const set_failure_case_t cases[] = {
      {.what = "not found: the installation lacks the setting",
       .status = kStatusNotFound,
       .line = "INSTALLATION: cannot set '@lavatar_position::Q'"},
      {.what = "any other failure carries its status",
       .status = std::int32_t(0x80070005u),
       .line = "0x80070005 cannot set '@lavatar_position::Q'"},
      {.what = "a thrown error's status the same way",
       .status = kStatusUnexpected,
       .line = "0x8000FFFF cannot set '@lavatar_position::Q'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    memory_settings_t settings;
    settings.fail_with(c.status);
    tracecore::testing::capture_t trace;
    EXPECT_EQ(settings.set_text(u"@lavatar_position::Q", u"Q:10:20:30"), c.status);
    auto lines = trace.lines();
    ASSERT_EQ(lines.size(), 1u) << trace.dump();
    EXPECT_EQ(lines[0].kind, 'E');
    EXPECT_EQ(lines[0].text, c.line);
    EXPECT_FALSE(trace.contains("Q:10:20:30"));
  }
}

// The capture starts before the write. A successful write must leave no traced text, and value()
// then reads the stored text directly.
TEST(TextSettings, ASuccessfulWriteTracesNothing) {
  memory_settings_t settings;
  tracecore::testing::capture_t trace;
  EXPECT_EQ(settings.set_text(u"show_training_prompt", u"1"), kStatusOk);
  EXPECT_TRUE(trace.texts().empty()) << trace.dump();
  EXPECT_EQ(settings.value(u"show_training_prompt"), u"1");
}

}  // namespace
}  // namespace agent_settings
