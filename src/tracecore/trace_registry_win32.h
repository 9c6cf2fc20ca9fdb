// Reading and writing the tracing settings under HKEY_LOCAL_MACHINE "SOFTWARE\Corvantis\Tracing".
// Missing keys and values read as missing; nothing here throws.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tracecore/trace_settings.h"

namespace tracecore::registry {

constexpr const wchar_t* tracing_key = L"SOFTWARE\\Corvantis\\Tracing";
constexpr const wchar_t* products_key = L"SOFTWARE\\Corvantis\\Products";
constexpr const wchar_t* policies_key = L"SOFTWARE\\Policies\\Corvantis";
constexpr const wchar_t* mask_value = L"zem_qvffcli";

// Everything the mode decision needs; debugger_present is left false.
trace_values_t read_trace_values();

// "TracePath" and "FileName" (empty when missing).
struct trace_location_t {
  std::wstring dir;
  std::wstring file_name;
};
trace_location_t read_trace_location();

// The category mask "zem_qvffcli".
std::optional<std::uint32_t> read_mask();
// Creates the key when needed; returns the Win32 error (0 on success).
LONG write_mask(std::uint32_t mask);

// Deletes "ZemTrace"; true when a value was deleted.
bool delete_zemtrace();

// A DWORD or a string value of an open key.
std::optional<std::uint32_t> read_dword(HKEY key, const wchar_t* name);
std::optional<std::wstring> read_string(HKEY key, const wchar_t* name, LONG* error = nullptr);

}  // namespace tracecore::registry
