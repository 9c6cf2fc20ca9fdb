#include "tracecore/realtracer.h"

#include <windows.h>

#include <atomic>
#include <ctime>

#include "platform/platform.h"
#include "platform/win32_raii.h"
#include "tracecore/console_output_win32.h"
#include "tracecore/file_output_win32.h"
#include "tracecore/ide_output.h"
#include "tracecore/record_mutex_win32.h"
#include "tracecore/trace_registry_win32.h"

namespace tracecore {

using platform::win32::unique_handle;

namespace {

// A directory search is closed on every path out of the walk (a name that cannot be processed
// throws, and the refresh that ran the walk catches it).
using platform::win32::unique_find;

// Bound on the wait for another process's clean-up: a stuck peer must not hang the host.
constexpr DWORD kCleanupWaitMs = 5000;

std::wstring temp_directory() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = ::GetTempPathW(DWORD(std::size(buf)), buf);
  if (n == 0 || n > MAX_PATH) return L"";
  return std::wstring(buf, n);
}

DWORD session_id() {
  DWORD s = 0;
  if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &s)) return 0;
  return s;
}

std::mutex g_process_guard;
std::atomic<realtracer_t*> g_process_tracer{nullptr};
realtracer_t::options_t* g_process_options = nullptr;

// Runs under the process guard so that release_process_tracer never frees a tracer that is
// refreshing; a refresh happens at most once per period, so the lock costs nothing.
void process_refresh() {
  std::lock_guard lock(g_process_guard);
  if (realtracer_t* t = g_process_tracer.load()) {
    t->refresh();
    return;
  }
  if (!g_process_options) return;  // released meanwhile
  g_process_tracer.store(new realtracer_t(*g_process_options));  // reads the settings
  set_refresh(&process_refresh, g_process_options->refresh_ms);
}

}  // namespace

realtracer_t::realtracer_t(options_t options) : options_(std::move(options)) {
  set_record_lock(make_record_mutex());
  refresh();
}

realtracer_t::~realtracer_t() {
  set_output(nullptr, mode_nowhere);
  set_record_lock(nullptr);
}

std::filesystem::path realtracer_t::tracefile_path(bool with_pid) {
  registry::trace_location_t where = registry::read_trace_location();
  std::wstring dir = where.dir.empty() ? temp_directory() : where.dir;
  if (!where.file_name.empty()) {
    std::filesystem::path name(where.file_name);
    return name.is_absolute() || dir.empty() ? name : std::filesystem::path(dir) / name;
  }
  return compose_tracefile_path(dir, options_.module_name, session_id(),
                                with_pid ? ::GetCurrentProcessId() : 0);
}

bool realtracer_t::expire() {
  trace_values_t values = registry::read_trace_values();
  trace_decision_t d = decide(values, std::int64_t(std::time(nullptr)), platform::utc_offset_seconds);
  if (!d.expire) return false;
  std::lock_guard lock(guard_);
  return expire_now();
}

int realtracer_t::mode() {
  std::lock_guard lock(guard_);
  return mode_ ? mode_ : mode_nowhere;
}

void realtracer_t::refresh() {
  std::lock_guard lock(guard_);
  trace_values_t values = registry::read_trace_values();
  values.debugger_present = ::IsDebuggerPresent() != FALSE;
  trace_decision_t d = decide(values, std::int64_t(std::time(nullptr)), platform::utc_offset_seconds);
  set_mask(registry::read_mask().value_or(0));
  if (d.mode != mode_) {
    // The old output (its file or console) is closed before the expiry touches the files.
    set_output(make_output(d.mode), d.mode);
    mode_ = d.mode;
  }
  if (d.expire && cleanups_ == 0) expire_now();
}

bool realtracer_t::expire_now() {
  ++cleanups_;
  bool deleted = options_.delete_switch ? options_.delete_switch() : registry::delete_zemtrace();
  mark_tracefiles_for_deletion();
  return deleted;
}

std::unique_ptr<outputstorageinterface_t> realtracer_t::make_output(int mode) {
  switch (mode) {
    case mode_file_append: return std::make_unique<outputstoragefile_t>(tracefile_path(false), false);
    case mode_file_new: {
      // A file named by "FileName" is the same file for every process: it is shared and
      // appended to, never created anew over what other processes traced.
      bool named = !registry::read_trace_location().file_name.empty();
      return std::make_unique<outputstoragefile_t>(tracefile_path(!named), !named);
    }
    case mode_console: return std::make_unique<outputstorageconsole_t>();
    case mode_debugger: return std::make_unique<outputstorageide_t>();
    default: return nullptr;
  }
}

void realtracer_t::mark_tracefiles_for_deletion() {
  unique_handle cleanup(::CreateMutexW(nullptr, FALSE, tracefile_cleanup_mutex));
  platform::win32::mutex_lock lock(cleanup.get(), kCleanupWaitMs);
  if (!lock.owned()) return;
  registry::trace_location_t where = registry::read_trace_location();
  std::filesystem::path dir = where.dir.empty() ? temp_directory() : where.dir;
  if (!where.file_name.empty()) {
    std::filesystem::path named = tracefile_path(false);
    ::MoveFileExW(named.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
  std::wstring pattern = (dir / (L"0.zem_" + options_.module_name + L".*.trc3")).wstring();
  WIN32_FIND_DATAW found{};
  unique_find find(::FindFirstFileW(pattern.c_str(), &found));
  if (!find) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!is_tracefile_name(found.cFileName, options_.module_name)) continue;
    std::filesystem::path file = dir / found.cFileName;
    ::MoveFileExW(file.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  } while (::FindNextFileW(find.get(), &found));
}

void arm_process_tracer(realtracer_t::options_t options) noexcept {
  try {
    std::lock_guard lock(g_process_guard);
    delete g_process_options;
    g_process_options = new realtracer_t::options_t(std::move(options));
    if (!g_process_tracer.load()) set_refresh(&process_refresh, g_process_options->refresh_ms, true);
  } catch (...) {
  }
}

realtracer_t* process_tracer() noexcept { return g_process_tracer.load(); }

void release_process_tracer() noexcept {
  std::lock_guard lock(g_process_guard);
  set_refresh(nullptr, 30000);
  delete g_process_tracer.exchange(nullptr);
  delete g_process_options;
  g_process_options = nullptr;
}

}  // namespace tracecore
