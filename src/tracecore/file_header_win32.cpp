/*
 * Collects the header values from Windows: the real system version, the computer name, the file
 * version of the tracer's module, the product subkeys with their Version values and a
 * network-support policy flag, then stamps the local time. Every registry key is held by
 * unique_hkey, so each early return closes it.
 */
#include "tracecore/file_header_win32.h"

#include <vector>

#include "platform/module_win32.h"
#include "platform/utf.h"
#include "platform/win32_raii.h"
#include "tracecore/trace_registry_win32.h"

namespace tracecore {

using platform::win32::unique_hkey;

namespace {

using rtl_get_version_fn = LONG(WINAPI*)(OSVERSIONINFOW*);

// The true version: GetVersionExW reports what the program's manifest claims to support.
OSVERSIONINFOW os_version() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  // ntdll is loaded in every process, so GetModuleHandleW needs no matching free; RtlGetVersion
  // returns 0 on success.
  if (HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
    auto fn = reinterpret_cast<rtl_get_version_fn>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
    if (fn && fn(&v) == 0) return v;
  }
  // The fallback's result is not checked: if it fails, the zeroed fields give "UNKNOWN OS(Major:0
  // Minor:0)".
  v = {};
  v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ::GetVersionExW(&v);
#pragma GCC diagnostic pop
  return v;
}

std::optional<std::array<unsigned, 4>> module_file_version(HMODULE module) {
  wchar_t path[MAX_PATH * 2];
  DWORD n = ::GetModuleFileNameW(module, path, DWORD(std::size(path)));
  // A length equal to the buffer size means the path was cut short.
  if (n == 0 || n >= std::size(path)) return std::nullopt;
  DWORD ignored = 0;
  DWORD size = ::GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) return std::nullopt;
  std::vector<BYTE> data(size);
  if (!::GetFileVersionInfoW(path, 0, size, data.data())) return std::nullopt;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT len = 0;
  // The root block holds VS_FIXEDFILEINFO; for example MS 0x00030002 and LS 0x00010004 give
  // 3.2.1.4.
  if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &len) || !info ||
      len < sizeof *info)
    return std::nullopt;
  return std::array<unsigned, 4>{HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                                 HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS)};
}

std::vector<product_info_t> installed_products() {
  std::vector<product_info_t> out;
  unique_hkey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, registry::products_key, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
    return out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD len = DWORD(std::size(name));
    LONG r = ::RegEnumKeyExW(key.get(), i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    // A subkey that fails for another reason, such as a name over 255 characters, is skipped and
    // enumeration goes on by index.
    if (r != ERROR_SUCCESS) continue;
    product_info_t p;
    p.name = platform::wide_to_utf8(std::wstring_view(name, len));
    unique_hkey product;
    LONG open = ::RegOpenKeyExW(key.get(), name, 0, KEY_READ, product.put());
    if (open != ERROR_SUCCESS) {
      p.open_error = std::uint32_t(open);
    } else {
      LONG err = 0;
      auto version = registry::read_string(product.get(), L"Version", &err);
      if (version) p.version = platform::wide_to_utf8(*version);
      else p.version_error = std::uint32_t(err ? err : ERROR_INVALID_DATA);
    }
    out.push_back(std::move(p));
  }
  return out;
}

bool local_installation() {
  unique_hkey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, registry::policies_key, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
    return false;
  auto v = registry::read_dword(key.get(), L"NetworkSupport");
  // Local only when NetworkSupport exists and is 0; a missing key or value counts as network.
  return v && *v == 0;
}

}  // namespace

HMODULE tracer_module() noexcept { return platform::win32::this_module(); }

file_header_t gather_file_header(HMODULE module) {
  file_header_t h;
  // These are fixed when this file is compiled.
  h.compiled_date = __DATE__;
  h.compiled_time = __TIME__;
  OSVERSIONINFOW v = os_version();
  h.os_line = os_name(v.dwPlatformId, v.dwMajorVersion, v.dwMinorVersion);
  h.service_pack = platform::wide_to_utf8(v.szCSDVersion);
  wchar_t machine[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD len = DWORD(std::size(machine));
  // If the name cannot be read, the machine name stays empty.
  if (::GetComputerNameW(machine, &len)) h.machine_name = platform::wide_to_utf8(std::wstring_view(machine, len));
  h.file_version = module_file_version(module);
  h.products = installed_products();
  h.local_installation = local_installation();
  h.time = platform::local_time();
  return h;
}

}  // namespace tracecore
