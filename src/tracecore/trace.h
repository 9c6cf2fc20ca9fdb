// The process-wide tracer: what every part of the component calls to report its work.
//
//   QV_SCOPE("Mozilla::OnLoad");              // enter now, leave at the end of the block
//   QV_TRACE("found %d controls", n);         // an ordinary "U" line (printf format, narrow)
//   QV_TRACE_CAT(tracecore::cat_cache, "..."); // a detail line behind a category bit
//   QV_TRACE_ERROR("OpenFileMapping", status); // an "E" line that starts with the status
//
// While tracing is off a call costs one load and one branch: the macros evaluate neither the
// format nor its arguments. Credential values must never be passed to any of these.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tracecore {

// Output modes.
enum mode_t : int {
  mode_nowhere = 1,
  mode_file_append = 2,  // shared trace file, appended to
  mode_file_new = 3,     // trace file created anew, its name carries the process ID
  mode_console = 4,
  mode_debugger = 5,
};

// Record kinds.
constexpr char kind_message = 'U';
constexpr char kind_error = 'E';
constexpr char kind_debug = 'D';
constexpr char kind_leave = '<';
constexpr char kind_time = 'T';
constexpr char kind_date = 't';
constexpr char kind_ignored = '>';

// Category bits of the mask.
enum category_t : std::uint32_t {
  cat_none = 0x00000001,     // "do not trace"
  cat_all = 0x00000002,      // "trace all"
  cat_restore = 0x00000004,  // "restore to the point befere last set"
  cat_fbwin_alien = 0x00010000,
  cat_fbwin_alien_quiet = 0x00020000,
  cat_fbwin_hook_nopos = 0x00040000,
  cat_fbwin_hook_all = 0x00080000,
  cat_fbwin_class = 0x00100000,
  cat_fbwin_prefix = 0x00200000,
  cat_fbwin_timers = 0x00400000,
  cat_detection = 0x00800000,
  cat_formmatch = 0x01000000,
  cat_winpos_pre = 0x02000000,
  cat_winpos_post = 0x04000000,
  cat_cache = 0x08000000,
  cat_balloon = 0x10000000,
  cat_drawing = 0x20000000,
  cat_mdi = 0x40000000,
};

// The abstract tracer: one per process, created on first use.
class tracer_t {
 public:
  virtual ~tracer_t() = default;
  // The trace-file path; with_pid selects the per-process name of output mode 3.
  virtual std::filesystem::path tracefile_path(bool with_pid) = 0;
  // Ends a time-limited switch that has run out; returns whether it did.
  virtual bool expire() = 0;
  // The output mode the settings select now.
  virtual int mode() = 0;
};

// Where finished records go.
class outputstorageinterface_t {
 public:
  virtual ~outputstorageinterface_t() = default;
  // text is UTF-8, at most 399 UTF-16 units; function is the current function name ("" if none).
  virtual void write(char kind, std::string_view text, std::string_view function) = 0;
};

class outputstoragenowhere_t final : public outputstorageinterface_t {
 public:
  void write(char, std::string_view, std::string_view) override {}
};

namespace detail {
// Set while records are produced (mode other than 1 and not shut down).
extern std::atomic<bool> g_active;
extern std::atomic<std::uint32_t> g_mask;
void message(const char* format, ...) noexcept
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void vmessage(char kind, const char* format, va_list args) noexcept;
}  // namespace detail

// True while any record would be written.
inline bool on() noexcept { return detail::g_active.load(std::memory_order_relaxed); }
// True while records are written and the category bit is set in the mask.
inline bool category_on(std::uint32_t bit) noexcept {
  return on() && (detail::g_mask.load(std::memory_order_relaxed) & bit) != 0;
}

// Pushes the function name (a string with static storage) and refreshes the settings if due.
void enter(const char* function) noexcept;
// Writes a "<" record and pops the name.
void leave() noexcept;
// The name on top of this thread's stack ("" when empty).
const char* current_function() noexcept;

void message(const char* format, ...) noexcept
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void debug(const char* format, ...) noexcept
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// An "E" record: "0x%08X " followed by the text.
void error(const char* text, std::uint32_t status) noexcept;
// The status a thread's last Windows error stands for: values that already carry a facility
// (any of the bits 0x1FFF0000) stay as they are; positive values become 0x8007xxxx.
std::uint32_t status_from_last_error(std::uint32_t last_error) noexcept;
// An "E" record with the calling thread's last Windows error (0 on other systems).
void error_lasterror(const char* text) noexcept;

// Enters on construction and leaves on destruction.
class scope_t {
 public:
  explicit scope_t(const char* function) noexcept { enter(function); }
  ~scope_t() { leave(); }
  scope_t(const scope_t&) = delete;
  scope_t& operator=(const scope_t&) = delete;
};

// Unload: every later call returns at once.
void shutdown() noexcept;

// --- Configuration -----------------------------------------------------------------------
// The component's tracer (Win32: the registry-driven one) installs itself through these; tests
// and tools may install an output directly.

// Makes `output` receive every record from now on (nullptr: mode 1, nothing written).
void set_output(std::unique_ptr<outputstorageinterface_t> output, int mode) noexcept;
void set_mask(std::uint32_t mask) noexcept;
std::uint32_t mask() noexcept;
int current_mode() noexcept;

// Hook the tracer uses to re-read its settings; called from enter() at most once per period.
// due_now: the next enter() calls it at once (how the process-wide tracer is created on first
// use). nullptr removes the hook.
using refresh_fn = void (*)();
void set_refresh(refresh_fn fn, std::uint32_t period_ms, bool due_now = false) noexcept;

// Serialises record writing; the Win32 tracer supplies its named mutex here. lock() may give
// up after a bounded wait: the record is then dropped, and the next record written is preceded
// by a "U" record "%u trace records dropped" with the number lost since the last one written.
class record_lock_t {
 public:
  virtual ~record_lock_t() = default;
  // True when the lock is held (and unlock() must follow); false when the wait gave up.
  virtual bool lock() noexcept = 0;
  virtual void unlock() noexcept = 0;
};
void set_record_lock(std::unique_ptr<record_lock_t> lock) noexcept;
// Records dropped because the record lock could not be had, not yet reported in the output.
std::uint32_t dropped_records() noexcept;

}  // namespace tracecore

#define QV_TRACE_CONCAT2(a, b) a##b
#define QV_TRACE_CONCAT(a, b) QV_TRACE_CONCAT2(a, b)
#define QV_SCOPE(name) ::tracecore::scope_t QV_TRACE_CONCAT(qv_trace_scope_, __LINE__)(name)
#define QV_TRACE(...)                                                 \
  do {                                                                \
    if (::tracecore::on()) [[unlikely]] ::tracecore::detail::message(__VA_ARGS__); \
  } while (0)
#define QV_TRACE_CAT(bit, ...)                                        \
  do {                                                                \
    if (::tracecore::category_on(bit)) [[unlikely]] ::tracecore::detail::message(__VA_ARGS__); \
  } while (0)
#define QV_TRACE_ERROR(text, status)                                  \
  do {                                                                \
    if (::tracecore::on()) [[unlikely]] ::tracecore::error((text), (status)); \
  } while (0)
