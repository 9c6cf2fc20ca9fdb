/*
 * Tests tracecore::guarded, which runs a piece of work and returns true when the work returns or
 * false when it throws. When the work throws, guarded writes one record that depends on what was
 * thrown. A std::exception becomes an error with the generic failure status, and a com_error
 * becomes an error with its own status, or an ordinary line when that status is not a failure.
 * Anything else becomes an error of its own kind. A table of cases drives the main test, and the
 * others check kept side effects, the function the record goes under, com_error and status_failed.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tracecore/guard.h"
#include "tracecore/test_sink.h"
#include "tracecore/trace.h"

namespace {

using tracecore::testing::capture_t;

struct guard_case_t {
  const char* what;
  // A plain function pointer, so only lambdas without captures fit.
  void (*work)();
  // The value guarded must return for this case.
  bool completes;
  char kind = 0;            // kind of the one line traced; 0: nothing traced
  const char* text = "";    // its text
};

// com_error derives from std::exception, so the 0x8000FFFF case coming out as com and not as std:
// shows the com_error case is tried before std::exception.
const guard_case_t kCases[] = {
    {.what = "work that returns is not traced", .work = [] {}, .completes = true},
    {.what = "a standard exception is an error with the generic failure",
     .work = [] { throw std::runtime_error("broken pipe"); },
     .completes = false, .kind = 'E', .text = "0x80004005 std: broken pipe"},
    {.what = "a failed status is an error with that status",
     .work = [] { throw tracecore::com_error(0x80070005u); },
     .completes = false, .kind = 'E', .text = "0x80070005 com"},
    {.what = "a status that is not a failure is an ordinary line",
     .work = [] { throw tracecore::com_error(0x1u); },
     .completes = false, .kind = 'U', .text = "com 0x1"},
    {.what = "a status error caught as what it is, not as a standard exception",
     .work = [] { throw tracecore::com_error(0x8000FFFFu); },
     .completes = false, .kind = 'E', .text = "0x8000FFFF com"},
    {.what = "anything else is the error oo",
     .work = [] { throw 17; },
     .completes = false, .kind = 'E', .text = "0x80004005 oo"},
};

TEST(Guard, TracesWhatTheWorkThrew) {
  for (const guard_case_t& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new capture per case, so each case sees only its own lines.
    capture_t trace;
    EXPECT_EQ(tracecore::guarded(c.work), c.completes);
    auto lines = trace.lines();
    if (c.kind == 0) {
      EXPECT_TRUE(lines.empty()) << trace.dump();
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << trace.dump();
    EXPECT_EQ(lines[0].kind, c.kind);
    EXPECT_EQ(lines[0].text, c.text);
  }
}

TEST(Guard, RunsTheWorkOnceAndKeepsItsEffects) {
  std::vector<int> done;
  EXPECT_TRUE(tracecore::guarded([&] { done.push_back(1); }));
  // Work that throws part-way keeps what it did before the throw, and each piece runs once, so
  // done holds exactly 1 then 2.
  EXPECT_FALSE(tracecore::guarded([&] {
    done.push_back(2);
    throw std::logic_error("late");
  }));
  EXPECT_EQ(done, (std::vector<int>{1, 2}));
}

TEST(Guard, TracesUnderTheCallersFunction) {
  capture_t trace;
  {
    QV_SCOPE("Mozilla::OnLoad");
    // The error record goes under the function of the scope around the guarded call.
    EXPECT_FALSE(tracecore::guarded([] { throw std::runtime_error("x"); }));
  }
  EXPECT_TRUE(trace.has(tracecore::kind_error, "Mozilla::OnLoad")) << trace.dump();
}

TEST(Guard, ComErrorIsAStandardExceptionWithItsStatus) {
  try {
    throw tracecore::com_error(0x80070057u);
  } catch (const std::exception& e) {
    // A com_error caught as std::exception still gives its status through dynamic_cast.
    const auto* com = dynamic_cast<const tracecore::com_error*>(&e);
    ASSERT_NE(com, nullptr);
    EXPECT_EQ(com->status(), 0x80070057u);
  }
}

TEST(Guard, StatusFailureIsBit31) {
  // Only bit 31 decides: 0x80000000 fails, while 0x7FFFFFFF and 0 do not.
  EXPECT_TRUE(tracecore::status_failed(0x80000000u));
  EXPECT_TRUE(tracecore::status_failed(tracecore::status_failure));
  EXPECT_FALSE(tracecore::status_failed(0x7FFFFFFFu));
  EXPECT_FALSE(tracecore::status_failed(0u));
}

}  // namespace
