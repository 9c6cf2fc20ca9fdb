/*
 * Reads and writes the tracing settings under the HKLM tracing key using the Win32 registry calls,
 * holding each opened key in a unique_hkey so it closes when the function returns. Each public
 * function opens the key for itself, so the functions share no state and need no call order. A
 * missing key, a missing value or a value of the wrong type comes back as an empty optional or a
 * default-filled struct, never as an exception. read_trace_values gathers everything decide()
 * needs; write_mask and delete_zemtrace are the two functions here that change the registry.
 */
#include "tracecore/trace_registry_win32.h"

#include <vector>

#include "platform/win32_raii.h"

namespace tracecore::registry {

using platform::win32::unique_hkey;

namespace {

// Any failure gives back an empty handle, which callers test with a bool check; reading is the
// default access.
unique_hkey open_key(HKEY root, const wchar_t* path, REGSAM access = KEY_READ) {
  unique_hkey key;
  if (::RegOpenKeyExW(root, path, 0, access, key.put()) != ERROR_SUCCESS) return {};
  return key;
}

// Null type, data and size pointers ask only whether the value exists. A null key, as a failed
// open_key yields, reads as absent.
bool has_value(HKEY key, const wchar_t* name) {
  return key && ::RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

}  // namespace

std::optional<std::uint32_t> read_dword(HKEY key, const wchar_t* name) {
  if (!key) return std::nullopt;
  DWORD type = 0, value = 0, size = sizeof value;
  // A REG_QWORD, binary or string value, or one whose size is not exactly four bytes, reads as
  // missing rather than as a truncated number.
  if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return std::nullopt;
  return value;
}

std::optional<std::wstring> read_string(HKEY key, const wchar_t* name, LONG* error) {
  LONG dummy = 0;
  // When the caller passes no error pointer, writes go to dummy. err starts as
  // ERROR_FILE_NOT_FOUND, so a null key reports that error.
  LONG& err = error ? *error : dummy;
  err = ERROR_FILE_NOT_FOUND;
  if (!key) return std::nullopt;
  DWORD type = 0, size = 0;
  // This first query passes no buffer, so it only learns the type and the byte size.
  err = ::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  if (err != ERROR_SUCCESS) return std::nullopt;
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    err = ERROR_INVALID_DATA;
    return std::nullopt;
  }
  // One extra wchar_t guarantees room for a terminator even when the stored string has none; for
  // example, 10 bytes gives 6 characters, which is 12 bytes.
  std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
  DWORD bytes = DWORD(buf.size() * sizeof(wchar_t));
  // Any error from this second read, including a change to the value since the size query, goes
  // back through err.
  err = ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &bytes);
  if (err != ERROR_SUCCESS) return std::nullopt;
  // bytes is what was actually written. Trailing NULs are then stripped, so "abc" stored with its
  // terminator in 8 bytes yields "abc".
  std::wstring s(buf.data(), bytes / sizeof(wchar_t));
  while (!s.empty() && s.back() == L'\0') s.pop_back();
  return s;
}

trace_values_t read_trace_values() {
  trace_values_t v;
  unique_hkey key = open_key(HKEY_LOCAL_MACHINE, tracing_key);
  // Without the key every field keeps its default: no switch, no output values, and listed in
  // neither filter.
  if (!key) return v;
  v.zemtrace = read_dword(key.get(), L"ZemTrace");
  v.trace_to_file = read_dword(key.get(), L"TraceToFile");
  v.new_file_always = read_dword(key.get(), L"NewFileAlways");
  // Widening one char at a time is enough because component_name is plain ASCII.
  std::wstring name(component_name.begin(), component_name.end());
  // Value names are compared without regard to case by the registry itself.
  v.components_not_lists_us = has_value(open_key(key.get(), L"ComponentsNOT").get(), name.c_str());
  // The temporary subkey handle lives until the end of the full expression, so it stays open
  // through has_value. A missing subkey counts as not listing us.
  v.components_lists_us = has_value(open_key(key.get(), L"Components").get(), name.c_str());
  return v;
}

trace_location_t read_trace_location() {
  trace_location_t l;
  unique_hkey key = open_key(HKEY_LOCAL_MACHINE, tracing_key);
  if (!key) return l;
  // A missing or non-string value gives an empty string, the same as a present but empty one.
  l.dir = read_string(key.get(), L"TracePath").value_or(L"");
  l.file_name = read_string(key.get(), L"FileName").value_or(L"");
  return l;
}

std::optional<std::uint32_t> read_mask() {
  unique_hkey key = open_key(HKEY_LOCAL_MACHINE, tracing_key);
  // When the open fails, key.get() is null and read_dword returns nothing.
  return read_dword(key.get(), mask_value);
}

LONG write_mask(std::uint32_t mask) {
  unique_hkey key;
  // This opens the key if it exists and creates it otherwise, asking only for the right to set
  // values.
  LONG err = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, tracing_key, 0, nullptr, 0, KEY_SET_VALUE,
                               nullptr, key.put(), nullptr);
  if (err != ERROR_SUCCESS) return err;
  DWORD value = mask;
  return ::RegSetValueExW(key.get(), mask_value, 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&value), sizeof value);
}

bool delete_zemtrace() {
  // Deleting a value needs KEY_SET_VALUE. The function returns false both when the key is missing
  // and when there is no such value.
  unique_hkey key = open_key(HKEY_LOCAL_MACHINE, tracing_key, KEY_SET_VALUE);
  return key && ::RegDeleteValueW(key.get(), L"ZemTrace") == ERROR_SUCCESS;
}

}  // namespace tracecore::registry
