// The few operating-system services that portable code needs. One implementation for Win32,
// one for POSIX; nothing else in portable code touches the OS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Milliseconds since an arbitrary start, wrapping at 2^32 like GetTickCount.
std::uint32_t tick_count() noexcept;

struct guid_t {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};
  friend bool operator==(const guid_t&, const guid_t&) = default;
};

// A fresh random (version 4) identifier.
guid_t new_guid();

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::string guid_text(const guid_t& g);

// Current time as a FILETIME value: 100-nanosecond intervals since 1601-01-01 UTC.
std::uint64_t system_time_filetime() noexcept;

// Broken-down local time, for trace stamps.
struct local_time_t {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
local_time_t local_time() noexcept;

// Seconds east of UTC of the local zone at the given moment (seconds since 1970).
long utc_offset_seconds(std::int64_t unix_seconds) noexcept;

// The whole content of a file, or nothing when it cannot be read (whole_file.h says why).
std::optional<std::string> read_file(const std::filesystem::path& path);

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> get_env(const std::string& name);

// The calling thread's last Windows error (always 0 on other systems).
std::uint32_t last_error() noexcept;

// The calling process and thread identifiers.
std::uint32_t process_id() noexcept;
std::uint32_t thread_id() noexcept;

}  // namespace platform
