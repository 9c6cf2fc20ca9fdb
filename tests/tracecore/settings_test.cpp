// The settings decision and the trace-file names.
#include <gtest/gtest.h>

#include <string>

#include "tracecore/trace.h"
#include "tracecore/trace_settings.h"

using namespace tracecore;

namespace {

// A zone two hours east of UTC, so that local midnight differs from UTC midnight.
long plus_two_hours(std::int64_t) { return 2 * 3600; }

// 2024-03-10 12:00:00 UTC (14:00 local).
constexpr std::int64_t kNow = 1710072000;
// Seconds in one day.
constexpr std::int64_t kDay = 86400;

}  // namespace

TEST(TraceSettings, SwitchComparesWholeLocalDays) {
  // 1 turns tracing on always; any other value is a time in seconds, and tracing is on only when
  // its local day comes after today's. kNow is 14:00 local, so +9 h is 23:00 today (off) while +10
  // h is local midnight tomorrow (on), though UTC is still on the same day.
  struct { std::int64_t value; bool on; const char* why; } cases[] = {
      {1, true, "1 means always"},
      {0, false, "a date in 1970"},
      {2, false, "a date in 1970"},
      {kNow, false, "now"},
      {kNow + 9 * 3600, false, "23:00 local today"},
      {kNow + 10 * 3600, true, "00:00 local tomorrow, although still today in UTC"},
      {kNow + kDay, true, "tomorrow"},
      {kNow - kDay, false, "yesterday"},
      {0xFFFFFFFFll, true, "the far future"},
  };
  for (auto& c : cases)
    EXPECT_EQ(zemtrace_on(std::uint32_t(c.value), kNow, plus_two_hours), c.on) << c.why;
}

TEST(TraceSettings, DecidesTheOutputMode) {
  using o = std::optional<std::uint32_t>;
  // No switch means nowhere. trace_to_file missing or 1 writes a file, appended when
  // new_file_always is 0 and new otherwise. 3 is the console, and 4 is the debugger when one is
  // present, else the console; 0, 2 and 5 give nowhere. Being excluded turns tracing off unless
  // the component is also listed. A switch date that is not in a later local day gives nowhere and
  // expire, whether excluded or not.
  struct row {
    o zem;
    bool not_lists, lists;
    o to_file, new_file;
    bool debugger;
    int mode;
    bool expire;
    const char* why;
  } cases[] = {
      {{}, false, false, {}, {}, false, mode_nowhere, false, "no switch"},
      {1, false, false, {}, {}, false, mode_file_new, false, "defaults: new file per process"},
      {1, false, false, 1, 1, false, mode_file_new, false, "explicit new file"},
      {1, false, false, 1, 0, false, mode_file_append, false, "shared file"},
      {1, false, false, {}, 0, false, mode_file_append, false, "shared file, TraceToFile missing"},
      {1, false, false, 3, {}, false, mode_console, false, "console"},
      {1, false, false, 4, {}, false, mode_console, false, "debugger asked, none attached"},
      {1, false, false, 4, {}, true, mode_debugger, false, "debugger attached"},
      {1, false, false, 3, {}, true, mode_console, false, "3 is the console even under a debugger"},
      {1, false, false, 0, {}, false, mode_nowhere, false, "unknown TraceToFile"},
      {1, false, false, 2, {}, false, mode_nowhere, false, "unknown TraceToFile"},
      {1, false, false, 5, {}, false, mode_nowhere, false, "unknown TraceToFile"},
      {1, true, false, 3, {}, false, mode_nowhere, false, "excluded and not listed"},
      {1, true, true, 3, {}, false, mode_console, false, "excluded but listed"},
      {1, false, true, 3, {}, false, mode_console, false, "listed only"},
      {std::uint32_t(kNow - kDay), false, false, 3, {}, false, mode_nowhere, true, "run out"},
      {std::uint32_t(kNow), false, false, 3, {}, false, mode_nowhere, true, "today is over"},
      {std::uint32_t(kNow + kDay), false, false, 3, {}, false, mode_console, false, "until tomorrow"},
      {0, false, false, 3, {}, false, mode_nowhere, true, "0 is a past date"},
      {std::uint32_t(kNow - kDay), true, false, 3, {}, false, mode_nowhere, true, "run out and excluded"},
      {1, true, false, {}, {}, false, mode_nowhere, false, "excluded: the switch of others stays"},
  };
  for (auto& c : cases) {
    trace_values_t v;
    v.zemtrace = c.zem;
    v.components_not_lists_us = c.not_lists;
    v.components_lists_us = c.lists;
    v.trace_to_file = c.to_file;
    v.new_file_always = c.new_file;
    v.debugger_present = c.debugger;
    auto d = decide(v, kNow, plus_two_hours);
    EXPECT_EQ(d.mode, c.mode) << c.why;
    EXPECT_EQ(d.expire, c.expire) << c.why;
  }
}

TEST(TraceSettings, ComposesAndRecognisesTraceFileNames) {
  // The name is '0.zem_', the module, a dot, the two numbers in decimal joined by a dot (0x1234 is
  // 4660), then '.trc3'. One backslash joins it to the directory whether or not the directory ends
  // in one, and an empty directory leaves the bare name.
  EXPECT_EQ(compose_tracefile_path(L"C:\\Temp", L"MozillaQVAgentClient.dll", 1, 0x1234),
            L"C:\\Temp\\0.zem_MozillaQVAgentClient.dll.1.4660.trc3");
  EXPECT_EQ(compose_tracefile_path(L"C:\\Temp\\", L"MozillaQVAgentClient.dll", 0, 0),
            L"C:\\Temp\\0.zem_MozillaQVAgentClient.dll.0.0.trc3");
  // A module without an extension still gets two dots before the numbers.
  EXPECT_EQ(compose_tracefile_path(L"", L"noext", 2, 3), L"0.zem_noext..2.3.trc3");

  // Matching ignores case but needs this module, both numbers as decimal digits and exactly the
  // .trc3 extension.
  struct { const wchar_t* name; bool match; } cases[] = {
      {L"0.zem_MozillaQVAgentClient.dll.1.4660.trc3", true},
      {L"0.ZEM_mozillaqvagentclient.DLL.0.0.TRC3", true},
      {L"0.zem_MozillaQVAgentClient.dll.1.trc3", false},
      {L"0.zem_MozillaQVAgentClient.dll.x.1.trc3", false},
      {L"0.zem_MozillaQVAgentClient.dll.1.2.trc", false},
      {L"0.zem_Other.dll.1.2.trc3", false},
      {L"0.zem_MozillaQVAgentClient.dll..trc3", false},
  };
  // The wide name is narrowed code unit by code unit only for the failure message.
  for (auto& c : cases)
    EXPECT_EQ(is_tracefile_name(c.name, L"MozillaQVAgentClient.dll"), c.match)
        << std::string(c.name, c.name + std::wcslen(c.name));
}
