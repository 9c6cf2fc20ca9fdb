// The tracing settings as a pure function of the registry values read: whether this component
// traces, in which output mode, whether the time-limited switch has run out, and the names of
// its trace files. The Win32 tracer reads the values; everything here is testable anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tracecore {

// The name under which the component's settings and category mask are kept.
constexpr std::string_view component_name = "qvffcli";
// The module whose name the trace-file names carry.
constexpr std::wstring_view module_file_name = L"MozillaQVAgentClient.dll";
// Switch value meaning "on without a time limit"; other values are dates (seconds since 1970).
constexpr std::uint32_t zemtrace_always = 1;

// The values as read; an empty optional is a missing value.
struct trace_values_t {
  std::optional<std::uint32_t> zemtrace;         // "ZemTrace"
  bool components_not_lists_us = false;          // "ComponentsNOT" has a value named after us
  bool components_lists_us = false;              // "Components" has a value named after us
  std::optional<std::uint32_t> trace_to_file;    // "TraceToFile"
  std::optional<std::uint32_t> new_file_always;  // "NewFileAlways"
  bool debugger_present = false;
};

struct trace_decision_t {
  int mode = 1;                // output mode 1..5
  bool switch_on = false;      // "ZemTrace" allows tracing
  bool component_on = false;   // the component filter allows it
  bool expire = false;         // "ZemTrace" is present but no longer on: delete it
};

// Seconds east of UTC at a moment (seconds since 1970); platform::utc_offset_seconds in the product.
using utc_offset_fn = long (*)(std::int64_t unix_seconds);

// The local day (days since 1970-01-01 in local time) of a moment.
std::int64_t local_day(std::int64_t unix_seconds, utc_offset_fn offset) noexcept;

// Whether a "ZemTrace" value switches tracing on at `now`: 1 always does; any other value is a
// date that must fall on a later local day than today.
bool zemtrace_on(std::uint32_t value, std::int64_t now, utc_offset_fn offset) noexcept;

trace_decision_t decide(const trace_values_t& values, std::int64_t now,
                        utc_offset_fn offset) noexcept;

// The composed trace-file path: <dir><sep>0.zem_<module base>.<module extension>.<session>.<pid>.trc3
// where <sep> is "\" unless dir is empty or already ends in a separator; pid is 0 for the shared
// file of mode 2.
std::wstring compose_tracefile_path(std::wstring_view dir, std::wstring_view module,
                                    std::uint32_t session, std::uint32_t pid);

// Whether a file name (without directory) is one of the module's composed trace-file names,
// whatever its session and process ID. Compared without regard to ASCII case.
bool is_tracefile_name(std::wstring_view name, std::wstring_view module);

}  // namespace tracecore
