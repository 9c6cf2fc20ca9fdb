// POSIX implementation of the OS layer (the native build: tools, unit tests, benchmarks).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>

#include "platform/platform.h"
#include "platform/whole_file.h"

namespace platform {

std::uint32_t tick_count() noexcept {
  // A tick count, as Windows keeps one (its resolution is 10-16 ms), not a stopwatch: the
  // coarse clock reads the last tick without asking the hardware timer, and a page's
  // collection asks for it once per control.
  timespec ts{};
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0) clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint32_t>(std::uint64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

guid_t new_guid() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::uint64_t a = rng(), b = rng();
  guid_t g;
  g.data1 = std::uint32_t(a);
  g.data2 = std::uint16_t(a >> 32);
  g.data3 = std::uint16_t(((a >> 48) & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) g.data4[i] = std::uint8_t(b >> (8 * i));
  g.data4[0] = std::uint8_t((g.data4[0] & 0x3F) | 0x80);
  return g;
}

std::uint64_t system_time_filetime() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  constexpr std::uint64_t kEpochDiff = 116444736000000000ULL;  // 1601 -> 1970 in 100 ns
  return kEpochDiff + std::uint64_t(ts.tv_sec) * 10000000ULL + std::uint64_t(ts.tv_nsec) / 100;
}

local_time_t local_time() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // The calendar fields change once a second; the time-zone conversion that yields them costs
  // more than the clock, and the tracer asks for the time on every record.
  thread_local time_t cached_second = -1;
  thread_local std::tm cached{};
  if (ts.tv_sec != cached_second) {
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    cached = tm;
    cached_second = ts.tv_sec;
  }
  return {cached.tm_year + 1900, cached.tm_mon + 1, cached.tm_mday, cached.tm_hour, cached.tm_min, cached.tm_sec,
          int(ts.tv_nsec / 1000000)};
}

long utc_offset_seconds(std::int64_t unix_seconds) noexcept {
  time_t t = static_cast<time_t>(unix_seconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
  return tm.tm_gmtoff;
}

namespace {

struct fd_closer {
  int fd;
  ~fd_closer() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

file_read_t read_whole_file(const std::filesystem::path& path, std::size_t limit) {
  fd_closer f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return {};
  struct stat st {};
  if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return read_all(
      [&](std::span<char> into, std::size_t& got) {
        for (;;) {
          const ssize_t n = ::read(f.fd, into.data(), into.size());
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return false;
          got = static_cast<std::size_t>(n);
          return true;
        }
      },
      static_cast<std::uint64_t>(st.st_size), limit);
}

std::optional<std::string> get_env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::uint32_t last_error() noexcept { return 0; }
std::uint32_t process_id() noexcept { return static_cast<std::uint32_t>(getpid()); }
std::uint32_t thread_id() noexcept { return static_cast<std::uint32_t>(syscall(SYS_gettid)); }

}  // namespace platform
