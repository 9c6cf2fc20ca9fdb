/*
 * Turns the registry values into a tracing decision, and builds and recognises trace-file names,
 * without any platform call. Local time enters only through the utc_offset_fn pointer, so a test
 * can supply its own offset. decide() checks the ZemTrace switch through zemtrace_on and
 * local_day, then the component filter, and only then picks an output mode from TraceToFile and
 * NewFileAlways. compose_tracefile_path and is_tracefile_name share the name prefix and extension
 * constants.
 */
#include "tracecore/trace_settings.h"

#include <string>

#include "tracecore/trace.h"

namespace tracecore {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Rounds toward negative infinity where C++ division truncates. For a = -1 and b = 86400, q is 0,
// the remainder is nonzero and the signs differ, so the result is -1: a moment just before 1970
// lands on day -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Only ASCII A-Z is folded; every other character must match exactly.
wchar_t fold(wchar_t c) noexcept { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; }

bool istarts_with(std::wstring_view s, std::wstring_view prefix) noexcept {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (fold(s[i]) != fold(prefix[i])) return false;
  return true;
}

bool iends_with(std::wstring_view s, std::wstring_view suffix) noexcept {
  return s.size() >= suffix.size() && istarts_with(s.substr(s.size() - suffix.size()), suffix);
}

// An empty run is not digits, so a name with an empty session or process part is rejected.
bool all_digits(std::wstring_view s) noexcept {
  if (s.empty()) return false;
  for (wchar_t c : s)
    if (c < L'0' || c > L'9') return false;
  return true;
}

constexpr std::wstring_view kNamePrefix = L"0.zem_";
constexpr std::wstring_view kExtension = L".trc3";

}  // namespace

std::int64_t local_day(std::int64_t unix_seconds, utc_offset_fn offset) noexcept {
  // A null offset means UTC. With 1000000000 seconds and an offset of 3600, floor(1000003600 /
  // 86400) gives day 11574.
  return floor_div(unix_seconds + (offset ? offset(unix_seconds) : 0), kSecondsPerDay);
}

bool zemtrace_on(std::uint32_t value, std::int64_t now, utc_offset_fn offset) noexcept {
  if (value == zemtrace_always) return true;
  // The date's local day must be strictly later than today, so a switch dated today is already
  // off.
  return local_day(std::int64_t(value), offset) > local_day(now, offset);
}

trace_decision_t decide(const trace_values_t& v, std::int64_t now, utc_offset_fn offset) noexcept {
  trace_decision_t d;
  d.switch_on = v.zemtrace && zemtrace_on(*v.zemtrace, now, offset);
  // Only the switch itself runs out: a component that the filter excludes must not delete the
  // switch that other components still trace under.
  d.expire = v.zemtrace.has_value() && !d.switch_on;
  // Traced unless ComponentsNOT lists us; a listing in Components overrides that exclusion.
  d.component_on = !v.components_not_lists_us || v.components_lists_us;
  // When either check fails, mode keeps its default.
  if (!d.switch_on || !d.component_on) return d;
  // A missing TraceToFile counts as 1, and a missing NewFileAlways counts as nonzero, giving a new
  // file. TraceToFile values of 0, 2 or 5 and up fall to mode_nowhere.
  std::uint32_t to_file = v.trace_to_file.value_or(1);
  switch (to_file) {
    case 1:
      d.mode = v.new_file_always.value_or(1) != 0 ? mode_file_new : mode_file_append;
      break;
    case 3:
      d.mode = mode_console;
      break;
    case 4:
      // The debugger is used only when the caller set debugger_present; otherwise output goes to
      // the console.
      d.mode = v.debugger_present ? mode_debugger : mode_console;
      break;
    default:
      d.mode = mode_nowhere;
      break;
  }
  return d;
}

std::wstring compose_tracefile_path(std::wstring_view dir, std::wstring_view module,
                                    std::uint32_t session, std::uint32_t pid) {
  // The name is split at the last dot: "MozillaQVAgentClient.dll", directory "C:\T", session 1 and
  // process 42 give "C:\T\0.zem_MozillaQVAgentClient.dll.1.42.trc3".
  std::wstring_view base = module, ext;
  if (auto dot = module.rfind(L'.'); dot != std::wstring_view::npos) {
    base = module.substr(0, dot);
    ext = module.substr(dot + 1);
  }
  std::wstring sep;
  // An empty directory gets no separator, so the result is a bare file name.
  if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/') sep = L"\\";
  std::wstring out;
  out.append(dir).append(sep).append(kNamePrefix).append(base);
  out.append(L".").append(ext);
  out.append(L".").append(std::to_wstring(session));
  out.append(L".").append(std::to_wstring(pid));
  out.append(kExtension);
  return out;
}

bool is_tracefile_name(std::wstring_view name, std::wstring_view module) {
  std::wstring prefix(kNamePrefix);
  prefix.append(module).append(L".");
  if (!istarts_with(name, prefix) || !iends_with(name, kExtension)) return false;
  // This guards against a prefix and extension that overlap. For module "X.dll", the name
  // "0.zem_X.dll.trc3" passes both checks, but 16 < 12 + 5 rejects it.
  if (name.size() < prefix.size() + kExtension.size()) return false;
  std::wstring_view middle = name.substr(prefix.size(), name.size() - prefix.size() - kExtension.size());
  auto dot = middle.find(L'.');
  // The split is at the first dot, so a middle of "1.2.3" leaves "2.3", which is not all digits,
  // and the name is rejected.
  if (dot == std::wstring_view::npos) return false;
  return all_digits(middle.substr(0, dot)) && all_digits(middle.substr(dot + 1));
}

}  // namespace tracecore
