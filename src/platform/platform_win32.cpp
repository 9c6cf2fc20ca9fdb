// Win32 implementation of the OS layer.
#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/platform.h"
#include "platform/utf.h"
#include "platform/whole_file.h"
#include "platform/win32_raii.h"

namespace platform {

using win32::unique_file;

std::uint32_t tick_count() noexcept { return ::GetTickCount(); }

guid_t new_guid() {
  GUID g{};
  // A failed CoCreateGuid yields a default-constructed guid_t.
  if (FAILED(::CoCreateGuid(&g))) return {};
  guid_t r;
  r.data1 = g.Data1;
  r.data2 = g.Data2;
  r.data3 = g.Data3;
  for (int i = 0; i < 8; ++i) r.data4[i] = g.Data4[i];
  return r;
}

std::uint64_t system_time_filetime() noexcept {
  FILETIME ft{};
  ::GetSystemTimeAsFileTime(&ft);
  return (std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

local_time_t local_time() noexcept {
  SYSTEMTIME st{};
  ::GetLocalTime(&st);
  return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

long utc_offset_seconds(std::int64_t unix_seconds) noexcept {
  // Seconds become 100-nanosecond units (times 10^7), plus the 1601 to 1970 interval, giving the
  // FILETIME of that moment.
  std::uint64_t ft = std::uint64_t(unix_seconds) * 10000000ULL + 116444736000000000ULL;
  FILETIME utc{DWORD(ft), DWORD(ft >> 32)};
  SYSTEMTIME su{}, sl{};
  // The conversion uses the zone rules of that date, so daylight saving in force then is counted;
  // any failure reports an offset of 0.
  if (!::FileTimeToSystemTime(&utc, &su) || !::SystemTimeToTzSpecificLocalTime(nullptr, &su, &sl))
    return 0;
  FILETIME local{};
  if (!::SystemTimeToFileTime(&sl, &local)) return 0;
  std::uint64_t lt = (std::uint64_t(local.dwHighDateTime) << 32) | local.dwLowDateTime;
  // Local minus UTC in 100-nanosecond units, over 10^7: two hours east gives 72000000000 / 10^7 =
  // 7200.
  return long((std::int64_t(lt) - std::int64_t(ft)) / 10000000LL);
}

file_read_t read_whole_file(const std::filesystem::path& path, std::size_t limit) {
  unique_file f(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!f) return {};
  LARGE_INTEGER size{};
  // A negative size is refused before it is cast to unsigned for read_all.
  if (!::GetFileSizeEx(f.get(), &size) || size.QuadPart < 0) return {};
  return read_all(
      [&](std::span<char> into, std::size_t& got) {
        DWORD n = 0;
        // ReadFile takes a DWORD count, so one call asks for at most 1 GiB; read_all calls again
        // for the rest.
        const DWORD room = static_cast<DWORD>(std::min<std::size_t>(into.size(), 1u << 30));
        // On a synchronous handle n is 0 at the end of the file, which read_all takes as the end.
        if (!::ReadFile(f.get(), into.data(), room, &n, nullptr)) return false;
        got = n;
        return true;
      },
      static_cast<std::uint64_t>(size.QuadPart), limit);
}

std::optional<std::string> get_env(const std::string& name) {
  std::wstring wname = utf8_to_wide(name);
  // Without a buffer the call returns the size needed, terminator included; 0 is taken as not set.
  DWORD n = ::GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::vector<wchar_t> buf(n);
  DWORD got = ::GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
  // When the value fits, the call returns its length without the terminator; got >= n means the
  // value grew between the two calls, and nothing is returned.
  if (got >= n) return std::nullopt;
  return wide_to_utf8(std::wstring_view(buf.data(), got));
}

std::uint32_t last_error() noexcept { return ::GetLastError(); }
std::uint32_t process_id() noexcept { return ::GetCurrentProcessId(); }
std::uint32_t thread_id() noexcept { return ::GetCurrentThreadId(); }

}  // namespace platform
