// The portable heart of the tracer: the call stack, formatting, date and time stamps, and the
// hand-off of finished records to the current output under the record lock.
#include "tracecore/trace.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/platform.h"
#include "tracecore/format_text.h"

namespace tracecore {
namespace detail {
std::atomic<bool> g_active{false};
std::atomic<std::uint32_t> g_mask{0};
}  // namespace detail

namespace {

constexpr std::size_t kMaxWide = 399;  // of a 400-character buffer
constexpr int kStackDepth = 128;

struct call_stack_t {
  const char* names[kStackDepth];
  int depth = 0;  // may exceed kStackDepth; names beyond it are not kept
};
thread_local call_stack_t t_stack;

class std_record_lock final : public record_lock_t {
 public:
  bool lock() noexcept override {
    m_.lock();
    return true;
  }
  void unlock() noexcept override { m_.unlock(); }

 private:
  std::mutex m_;
};

struct engine_t {
  std::mutex config;  // guards output, lock and refresh settings against replacement
  std::unique_ptr<outputstorageinterface_t> output;
  std::unique_ptr<record_lock_t> lock = std::make_unique<std_record_lock>();
  std::atomic<int> mode{mode_nowhere};
  std::atomic<bool> shut{false};
  std::atomic<refresh_fn> refresh{nullptr};
  std::atomic<std::uint32_t> period{30000};
  std::atomic<std::uint32_t> next_refresh{0};
  // Records lost to a record lock that could not be had, reported with the next one written.
  std::atomic<std::uint32_t> dropped{0};
  // Date and time of the previous record (under the record lock).
  int last_date[3] = {0, 0, 0};
  int last_time[4] = {-1, -1, -1, -1};
};

engine_t& engine() {
  static engine_t* e = new engine_t;  // never destroyed: tracing may run during static teardown
  return *e;
}

void update_active(engine_t& e) {
  detail::g_active.store(!e.shut.load() && e.mode.load() != mode_nowhere && e.output != nullptr,
                         std::memory_order_relaxed);
}

// Cuts UTF-8 text to at most kMaxWide UTF-16 units without splitting a character.
std::size_t cut_to_wide_limit(std::string_view s) {
  // A UTF-8 text never has more UTF-16 units than bytes: a short one needs no counting.
  if (s.size() <= kMaxWide) return s.size();
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    std::size_t w = len == 4 ? 2 : 1;
    if (units + w > kMaxWide) return i;
    if (i + len > s.size()) return i;
    units += w;
    i += len;
  }
  return s.size();
}

void write_record(char kind, std::string_view text) noexcept {
  engine_t& e = engine();
  try {
    std::lock_guard config(e.config);
    if (!e.output || e.shut.load()) return;
    if (!e.lock->lock()) {
      e.dropped.fetch_add(1);
      return;
    }
    struct unlock_t {
      record_lock_t* l;
      ~unlock_t() { l->unlock(); }
    } unlock{e.lock.get()};
    const char* fn = current_function();
    auto now = platform::local_time();
    char stamp[48];
    if (now.year != e.last_date[0] || now.month != e.last_date[1] || now.day != e.last_date[2]) {
      e.last_date[0] = now.year;
      e.last_date[1] = now.month;
      e.last_date[2] = now.day;
      int n = std::snprintf(stamp, sizeof stamp, "%02d/%02d/%02d", now.month, now.day, now.year % 100);
      e.output->write(kind_date, std::string_view(stamp, std::size_t(n)), fn);
    }
    if (now.hour != e.last_time[0] || now.minute != e.last_time[1] || now.second != e.last_time[2] ||
        now.millisecond != e.last_time[3]) {
      e.last_time[0] = now.hour;
      e.last_time[1] = now.minute;
      e.last_time[2] = now.second;
      e.last_time[3] = now.millisecond;
      int n = std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", now.hour, now.minute,
                            now.second, now.millisecond);
      e.output->write(kind_time, std::string_view(stamp, std::size_t(n)), fn);
    }
    if (std::uint32_t lost = e.dropped.exchange(0)) {
      int n = std::snprintf(stamp, sizeof stamp, "%u trace records dropped", unsigned(lost));
      e.output->write(kind_message, std::string_view(stamp, std::size_t(n)), fn);
    }
    e.output->write(kind, text.substr(0, cut_to_wide_limit(text)), fn);
  } catch (...) {
    // A trace call never fails its caller.
  }
}

void maybe_refresh() noexcept {
  engine_t& e = engine();
  refresh_fn fn = e.refresh.load(std::memory_order_relaxed);
  if (!fn || e.shut.load(std::memory_order_relaxed)) return;
  std::uint32_t now = platform::tick_count();
  std::uint32_t due = e.next_refresh.load(std::memory_order_relaxed);
  if (std::int32_t(now - due) < 0) return;
  // Only the thread that moves the deadline runs the refresh.
  if (!e.next_refresh.compare_exchange_strong(due, now + e.period.load())) return;
  try {
    fn();
  } catch (...) {
  }
}

// The digits of value in base 10 or 16, written backwards from `end`; returns their start.
char* digits_before(char* end, unsigned long long value, unsigned base, bool upper) noexcept {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    *--end = set[value % base];
    value /= base;
  } while (value != 0);
  return end;
}

// Formats the conversions trace texts use (d i u x X s c and %%, the flags '-' and '0', a
// width, the length l) as the C library does. Returns the length written with its
// terminator, or -1 for anything else (another conversion or flag, a precision, a null text,
// a result that does not fit): the caller then has vsnprintf format the whole text, so the
// text is the same either way.
int format_common(char* out, std::size_t size, const char* f, va_list args) noexcept {
  if (size == 0) return -1;
  char* p = out;
  char* const end = out + size - 1;  // room for the terminator
  auto room = [&](std::size_t n) { return std::size_t(end - p) >= n; };
  while (*f) {
    if (*f != '%') {
      const char* run = f;
      while (*f && *f != '%') ++f;
      const std::size_t n = std::size_t(f - run);
      if (!room(n)) return -1;
      std::memcpy(p, run, n);
      p += n;
      continue;
    }
    ++f;
    if (*f == '%') {
      if (!room(1)) return -1;
      *p++ = '%';
      ++f;
      continue;
    }
    bool left = false, zero = false;
    for (;; ++f) {
      if (*f == '-') left = true;
      else if (*f == '0') zero = true;
      else break;
    }
    std::size_t width = 0;
    while (*f >= '0' && *f <= '9') {
      width = width * 10 + std::size_t(*f++ - '0');
      if (width > kMaxWide * 3) return -1;
    }
    // The lengths whose support differs between C libraries (ll, z, I64, ...) are the
    // library's to format.
    enum { plain, l } length = plain;
    if (*f == 'l') {
      ++f;
      length = l;
      if (*f == 'l') return -1;
    }
    char digits[24];
    char* const digits_end = digits + sizeof digits;
    const char* text = nullptr;
    std::size_t text_size = 0;
    bool negative = false, numeric = true;
    const char conversion = *f++;
    switch (conversion) {
      case 'd':
      case 'i': {
        long long v = length == l ? va_arg(args, long) : va_arg(args, int);
        negative = v < 0;
        const unsigned long long magnitude =
            negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        text = digits_before(digits_end, magnitude, 10, false);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        unsigned long long v = length == l ? va_arg(args, unsigned long) : va_arg(args, unsigned);
        text = digits_before(digits_end, v, conversion == 'u' ? 10 : 16, conversion == 'X');
        break;
      }
      case 's':
        if (length != plain || zero) return -1;
        text = va_arg(args, const char*);
        if (!text) return -1;
        text_size = std::strlen(text);
        numeric = false;
        break;
      case 'c':
        if (length != plain || zero) return -1;
        digits[0] = char(va_arg(args, int));
        text = digits;
        text_size = 1;
        numeric = false;
        break;
      default:
        return -1;
    }
    if (numeric) text_size = std::size_t(digits_end - text);
    const std::size_t body = text_size + (negative ? 1 : 0);
    const std::size_t pad = width > body ? width - body : 0;
    if (!room(body + pad)) return -1;
    const bool zeros = numeric && zero && !left;
    if (!left && !zeros) p = static_cast<char*>(std::memset(p, ' ', pad)) + pad;
    if (negative) *p++ = '-';
    if (zeros) p = static_cast<char*>(std::memset(p, '0', pad)) + pad;
    std::memcpy(p, text, text_size);
    p += text_size;
    if (left) p = static_cast<char*>(std::memset(p, ' ', pad)) + pad;
  }
  *p = '\0';
  return int(p - out);
}

}  // namespace

namespace detail {

int format_text(char* out, std::size_t size, const char* format, va_list args) noexcept {
  va_list again;
  va_copy(again, args);
  int n = format_common(out, size, format ? format : "", args);
  if (n < 0) n = std::vsnprintf(out, size, format ? format : "", again);
  va_end(again);
  return n;
}

void vmessage(char kind, const char* format, va_list args) noexcept {
  // Room for 399 UTF-16 units of UTF-8 (up to 3 bytes each) and the terminator.
  char buf[kMaxWide * 3 + 1];
  int n = format_text(buf, sizeof buf, format, args);
  if (n < 0) return;
  write_record(kind, std::string_view(buf, std::min<std::size_t>(std::size_t(n), sizeof buf - 1)));
}

void message(const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  vmessage(kind_message, format, args);
  va_end(args);
}

}  // namespace detail

void enter(const char* function) noexcept {
  call_stack_t& s = t_stack;
  if (s.depth < kStackDepth) s.names[s.depth] = function ? function : "";
  ++s.depth;
  maybe_refresh();
}

void leave() noexcept {
  if (on()) write_record(kind_leave, {});
  call_stack_t& s = t_stack;
  if (s.depth > 0) --s.depth;
}

const char* current_function() noexcept {
  const call_stack_t& s = t_stack;
  if (s.depth <= 0) return "";
  return s.depth <= kStackDepth ? s.names[s.depth - 1] : s.names[kStackDepth - 1];
}

void message(const char* format, ...) noexcept {
  if (!on()) return;
  va_list args;
  va_start(args, format);
  detail::vmessage(kind_message, format, args);
  va_end(args);
}

void debug(const char* format, ...) noexcept {
  if (!on()) return;
  va_list args;
  va_start(args, format);
  detail::vmessage(kind_debug, format, args);
  va_end(args);
}

void error(const char* text, std::uint32_t status) noexcept {
  if (!on()) return;
  char buf[kMaxWide * 3 + 1];
  int n = std::snprintf(buf, sizeof buf, "0x%08X %s", unsigned(status), text ? text : "");
  if (n < 0) return;
  write_record(kind_error, std::string_view(buf, std::min<std::size_t>(std::size_t(n), sizeof buf - 1)));
}

std::uint32_t status_from_last_error(std::uint32_t last_error) noexcept {
  if ((last_error & 0x1FFF0000u) != 0) return last_error;
  if (std::int32_t(last_error) > 0) return 0x80070000u | (last_error & 0xFFFFu);
  return last_error;
}

void error_lasterror(const char* text) noexcept {
  if (!on()) return;
  error(text, status_from_last_error(platform::last_error()));
}

void shutdown() noexcept {
  engine_t& e = engine();
  e.shut.store(true);
  detail::g_active.store(false);
}

void set_output(std::unique_ptr<outputstorageinterface_t> output, int mode) noexcept {
  engine_t& e = engine();
  std::unique_ptr<outputstorageinterface_t> old;
  {
    std::lock_guard config(e.config);
    old = std::move(e.output);
    e.output = std::move(output);
    e.mode.store(e.output ? mode : mode_nowhere);
    e.last_date[0] = e.last_date[1] = e.last_date[2] = 0;
    e.last_time[0] = e.last_time[1] = e.last_time[2] = e.last_time[3] = -1;
    update_active(e);
  }
  // The old output is destroyed outside the lock: closing a file or a console may take time.
}

std::uint32_t dropped_records() noexcept { return engine().dropped.load(); }

void set_mask(std::uint32_t m) noexcept { detail::g_mask.store(m); }
std::uint32_t mask() noexcept { return detail::g_mask.load(); }
int current_mode() noexcept { return engine().mode.load(); }

void set_refresh(refresh_fn fn, std::uint32_t period_ms, bool due_now) noexcept {
  engine_t& e = engine();
  e.period.store(period_ms);
  e.next_refresh.store(platform::tick_count() + (due_now ? 0 : period_ms));
  e.refresh.store(fn);
}

void set_record_lock(std::unique_ptr<record_lock_t> lock) noexcept {
  engine_t& e = engine();
  std::lock_guard config(e.config);
  e.lock = lock ? std::move(lock) : std::make_unique<std_record_lock>();
}

}  // namespace tracecore
