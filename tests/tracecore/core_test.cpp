/*
 * Exercises the tracer core through capture_t, which collects the kind, function and text of each
 * record written while it exists. Scopes push function names that records carry and write a '<'
 * record when they close. Category masks filter lines, and texts are formatted and then cut to a
 * fixed length. The record lock can refuse records, which are then counted and reported once. The
 * formatting test runs the tracer's formatter and vsnprintf on the same arguments into identical
 * buffers and compares every byte.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tracecore/format_text.h"
#include "tracecore/test_sink.h"
#include "tracecore/trace.h"

using tracecore::testing::capture_t;

TEST(TraceCore, NothingIsWrittenWhileOff) {
  // With no capture alive, tracing is reported off and the output mode is nowhere.
  EXPECT_FALSE(tracecore::on());
  EXPECT_EQ(tracecore::current_mode(), tracecore::mode_nowhere);
  int evaluated = 0;
  auto arg = [&] { return ++evaluated; };
  // While tracing is off the macro must skip the whole call, arguments included; counting
  // evaluations shows whether arg() ran at all.
  QV_TRACE("value %d", arg());
  EXPECT_EQ(evaluated, 0) << "arguments must not be evaluated while tracing is off";
  // Created after the trace, so any line here would have to come from the record written while
  // off.
  capture_t trace;
  EXPECT_TRUE(trace.lines().empty());
}

TEST(TraceCore, RecordsCarryKindFunctionAndText) {
  capture_t trace;
  {
    // Entering a scope writes nothing and only leaving it writes a '<' record, which is why four
    // trace calls and two scopes give six records.
    QV_SCOPE("Mozilla::OnLoad");
    QV_TRACE("found %d controls in %s", 3, "frame");
    {
      QV_SCOPE("inner");
      // tracecore::debug writes a 'D' record under the name of the innermost open scope.
      tracecore::debug("deep");
    }
    // The error record puts the status first, in hex after 0x, then the text: 0x80070002
    // OpenFileMapping.
    QV_TRACE_ERROR("OpenFileMapping", 0x80070002u);
    QV_TRACE("done");
  }
  auto lines = trace.lines();
  ASSERT_EQ(lines.size(), 6u) << trace.dump();
  EXPECT_EQ(lines[0].kind, 'U');
  EXPECT_EQ(lines[0].function, "Mozilla::OnLoad");
  EXPECT_EQ(lines[0].text, "found 3 controls in frame");
  EXPECT_EQ(lines[1].kind, 'D');
  EXPECT_EQ(lines[1].function, "inner");
  EXPECT_EQ(lines[2].kind, '<');
  EXPECT_EQ(lines[2].function, "inner");
  EXPECT_EQ(lines[3].kind, 'E');
  EXPECT_EQ(lines[3].text, "0x80070002 OpenFileMapping");
  EXPECT_EQ(lines[4].text, "done");
  EXPECT_EQ(lines[5].kind, '<');
  EXPECT_EQ(lines[5].function, "Mozilla::OnLoad");
  EXPECT_TRUE(trace.has('<', "Mozilla::OnLoad"));
  // Once every scope has closed, the current function is the empty text again.
  EXPECT_EQ(tracecore::current_function(), std::string());
}

TEST(TraceCore, CategoryLinesFollowTheMask) {
  // The capture's mask holds only cat_cache, so a category line appears only when its bit is in
  // that mask.
  capture_t trace(tracecore::cat_cache);
  QV_TRACE_CAT(tracecore::cat_cache, "cache line");
  QV_TRACE_CAT(tracecore::cat_formmatch, "match line");
  EXPECT_TRUE(trace.contains("cache line"));
  EXPECT_FALSE(trace.contains("match line"));
}

TEST(TraceCore, LongMessagesAreCutTo399WideCharacters) {
  capture_t trace;
  std::string ascii(1000, 'x');
  // 1000 single-byte characters keep the first 399 bytes.
  QV_TRACE("%s", ascii.c_str());
  // Two-byte UTF-8 characters count once; a four-byte one counts twice and is never split.
  std::string accented;
  // 500 characters of two bytes each: 399 characters are kept, which is 798 bytes.
  for (int i = 0; i < 500; ++i) accented += "\xC3\xA9";
  QV_TRACE("%s", accented.c_str());
  // 398 'a' plus one four-byte character counted as two gives 400, one over the limit, so that
  // character goes whole and 398 bytes stay.
  std::string astral = std::string(398, 'a') + "\xF0\x9F\x94\x91";
  QV_TRACE("%s", astral.c_str());
  auto t = trace.texts();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].size(), 399u);
  EXPECT_EQ(t[1].size(), 2 * 399u);
  EXPECT_EQ(t[2], std::string(398, 'a'));
}

namespace {

// The tracer's text and the C library's for the same format and arguments, side by side.
struct formatted_t {
  // Both buffers whole, guard byte included, and what each function returned.
  std::string ours, library;
  int ours_n = 0, library_n = 0;
};

// Formats into two buffers of size + 1 bytes prefilled with '#'; the extra byte lets the
// comparison catch any write past size.
formatted_t format_both(std::size_t size, const char* format, ...) {
  formatted_t f;
  std::vector<char> a(size + 1, '#'), b(size + 1, '#');
  va_list args;
  va_start(args, format);
  f.ours_n = tracecore::detail::format_text(a.data(), size, format, args);
  va_end(args);
  // va_start again, because the first call consumed the list and a used va_list cannot be read a
  // second time.
  va_start(args, format);
  f.library_n = std::vsnprintf(b.data(), size, format, args);
  va_end(args);
  // Whole buffers are assigned, so the '#' bytes after the terminator must match too.
  f.ours.assign(a.data(), a.size());
  f.library.assign(b.data(), b.size());
  return f;
}

}  // namespace

// Record texts are the C library's to the byte, whether the tracer formats them itself or
// leaves a conversion it does not handle to the library.
TEST(TraceCore, RecordTextsAreFormattedAsTheLibraryDoes) {
  struct format_case_t {
    const char* what;
    formatted_t result;
  };
  const char* null_text = nullptr;
  // Each case is formatted while the array is built; the loop below only compares.
  const format_case_t cases[] = {
      {.what = "plain text and %%", .result = format_both(64, "100%% done")},
      {.what = "integers of every sign", .result = format_both(64, "%d %d %d %i", 0, -1, 2147483647, -2147483647 - 1)},
      {.what = "unsigned and hexadecimal", .result = format_both(64, "%u %x %X %x", 4294967295u, 0xBEEFu, 0xBEEFu, 0u)},
      {.what = "zero-padded status", .result = format_both(64, "0x%08X [%d : %s]", 0x80004005u, 12, "file.cpp")},
      {.what = "widths and the minus flag", .result = format_both(64, "[%5d][%-5d][%5s][%-5s][%05d]", 42, 42, "ab", "ab", -42)},
      {.what = "a width narrower than the text", .result = format_both(64, "[%2d][%1s][%02X]", 12345, "long", 0xABCu)},
      {.what = "long, long long and size lengths",
       .result = format_both(96, "%ld %lu %lld %llu %zu %zx %lx", -5L, 5UL, -9000000000LL, 18446744073709551615ULL,
                             std::size_t(77), std::size_t(255), 0xFFFFFFFFUL)},
      {.what = "a character", .result = format_both(64, "<%c%c>", 'a', 'Z')},
      {.what = "a null text goes to the library", .result = format_both(64, "[%s]", null_text)},
      {.what = "conversions left to the library", .result = format_both(64, "%.3s|%p|%5.1f|%+d", "abcdef", nullptr, 2.25, 7)},
      {.what = "UTF-8 text", .result = format_both(64, "name %s.", "f\xc3\xa9" "e \xe2\x82\xac")},
      {.what = "a text cut at the buffer", .result = format_both(8, "%s and more", "abcdefghij")},
      {.what = "a number cut at the buffer", .result = format_both(4, "%d", 123456)},
      {.what = "padding cut at the buffer", .result = format_both(6, "%10d", 1)},
      {.what = "no room at all", .result = format_both(1, "x%d", 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both counts are the length the full text needs, not what fit: with size 4, %d of 123456
    // writes 123 and a terminator and returns 6.
    EXPECT_EQ(c.result.ours_n, c.result.library_n);
    EXPECT_EQ(c.result.ours, c.result.library);
  }
}

TEST(TraceCore, LastErrorBecomesAStatus) {
  // Codes from 1 to 0xFFFF become 0x80070000 plus the code; a value with any bit above 0xFFFF
  // comes back unchanged, and 0 stays 0.
  struct { std::uint32_t in, out; } cases[] = {
      {2, 0x80070002u},
      {0xFFFF, 0x8007FFFFu},
      {0x12345, 0x12345u},  // bit 0x10000 lies in the facility field
      {0x80070005u, 0x80070005u},
      {0x00070005u, 0x00070005u},  // already has a facility
      {0, 0},
  };
  for (auto& c : cases) EXPECT_EQ(tracecore::status_from_last_error(c.in), c.out) << c.in;
}

TEST(TraceCore, DeepStacksKeepWorking) {
  capture_t trace;
  // 300 enter calls with no records between them, then one trace at that depth.
  for (int i = 0; i < 300; ++i) tracecore::enter("deep");
  QV_TRACE("at depth");
  // Each leave pops one name; after all 300 the function is empty again, so the stack unwound
  // exactly.
  for (int i = 0; i < 300; ++i) tracecore::leave();
  EXPECT_EQ(tracecore::current_function(), std::string());
  EXPECT_TRUE(trace.contains("at depth"));
}

TEST(TraceCore, ShutdownSilencesEverything) {
  // Runs last in its own process state: shutdown is one-way.
  capture_t trace;
  // After shutdown neither the macro nor tracecore::message writes, even with a capture alive.
  tracecore::shutdown();
  QV_TRACE("after shutdown");
  tracecore::message("after shutdown");
  EXPECT_FALSE(trace.contains("after shutdown"));
}

namespace {
// A record lock that refuses while `busy` is set, as a mutex held elsewhere past the wait bound.
struct refusing_lock_t final : tracecore::record_lock_t {
  // Holds a reference to the caller's flag, so the test switches refusal on and off without
  // replacing the lock; the flag must outlive the lock.
  explicit refusing_lock_t(const bool& busy) : busy(busy) {}
  // Returning false is the refusal that the tracer counts as a dropped record.
  bool lock() noexcept override { return !busy; }
  void unlock() noexcept override {}
  const bool& busy;
};
}  // namespace

TEST(TraceCore, RecordsThatCannotTakeTheLockAreDroppedAndCounted) {
  capture_t trace;
  bool busy = false;
  tracecore::set_record_lock(std::make_unique<refusing_lock_t>(busy));
  // Hands nullptr to set_record_lock when the test ends, even after a failed ASSERT returns early;
  // declared after busy, it is destroyed first, while the flag still exists.
  struct restore_t {
    ~restore_t() { tracecore::set_record_lock(nullptr); }
  } restore;
  QV_TRACE("before");
  busy = true;
  // Three records of three different kinds are refused and all three are counted.
  QV_TRACE("lost one");
  tracecore::debug("lost two");
  QV_TRACE_ERROR("lost three", 5);
  EXPECT_EQ(tracecore::dropped_records(), 3u);
  busy = false;
  {
    // The scope entry writes nothing, so the count goes out with the first record after it, as a
    // 'U' line under that scope, and the counter returns to zero.
    QV_SCOPE("after");
    QV_TRACE("first after");
    QV_TRACE("second after");
  }
  EXPECT_EQ(tracecore::dropped_records(), 0u);
  // Five lines: before, the dropped note, the two texts and the leave record of the scope.
  auto lines = trace.lines();
  ASSERT_EQ(lines.size(), 5u) << trace.dump();
  EXPECT_EQ(lines[0].text, "before");
  EXPECT_EQ(lines[1].kind, 'U');
  EXPECT_EQ(lines[1].text, "3 trace records dropped");
  EXPECT_EQ(lines[1].function, "after") << "the count goes with the record that follows";
  EXPECT_EQ(lines[2].text, "first after");
  EXPECT_EQ(lines[3].text, "second after") << "the count is reported once";
  EXPECT_EQ(lines[4].kind, '<');
  EXPECT_FALSE(trace.contains("lost"));
}
