// QvoSet.dll: the settings library of the development installation. Its three exports take
// the records of agent/settings/settings_abi_win32.h and keep the settings in the registry
// (settings_store_win32.h). Nothing thrown leaves an export: it answers E_UNEXPECTED instead.
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "agent/settings/settings_abi_win32.h"
#include "settings_store_win32.h"

namespace {

using agent_settings::abi::env_record_t;
using agent_settings::abi::query_record_t;
using agent_settings::abi::set_record_t;

std::wstring text_of(BSTR b) { return b ? std::wstring(b, ::SysStringLen(b)) : std::wstring(); }

// Hands `text` to the caller as a new BSTR.
HRESULT give(const std::wstring& text, BSTR* out) {
  BSTR b = ::SysAllocStringLen(text.data(), UINT(text.size()));
  if (!b) return E_OUTOFMEMORY;
  *out = b;
  return S_OK;
}

template <class Record>
HRESULT check_record(const Record* record) {
  if (!record) return E_POINTER;
  if (record->size != sizeof(Record)) return E_INVALIDARG;
  return S_OK;
}

template <class Work>
HRESULT guarded(Work work) noexcept {
  try {
    return work();
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace

extern "C" {

HRESULT WINAPI api_settings_query(query_record_t* record) {
  return guarded([&] {
    HRESULT hr = check_record(record);
    if (FAILED(hr)) return hr;
    if (!record->value) return E_POINTER;
    *record->value = nullptr;
    std::wstring value;
    hr = qvoset::read_setting(text_of(record->name), value);
    if (FAILED(hr)) return hr;
    return give(value, record->value);
  });
}

HRESULT WINAPI api_settings_set(set_record_t* record) {
  return guarded([&] {
    HRESULT hr = check_record(record);
    if (FAILED(hr)) return hr;
    return qvoset::write_setting(text_of(record->name), text_of(record->value));
  });
}

// Facts about this library rather than settings: "store" answers where the settings are kept.
HRESULT WINAPI api_settings_env(env_record_t* record) {
  return guarded([&] {
    HRESULT hr = check_record(record);
    if (FAILED(hr)) return hr;
    if (!record->value) return E_POINTER;
    *record->value = nullptr;
    if (text_of(record->name) != L"store") return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return give(qvoset::kSettingsKeyFull, record->value);
  });
}

}  // extern "C"
