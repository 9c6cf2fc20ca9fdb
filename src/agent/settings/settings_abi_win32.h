// The calling form of the settings library "QvoSet.dll": three exports, each taking one record
// and returning a status (negative: failure). The record begins with its own size, which a
// library checks before it reads the rest: 12 bytes in the 32-bit build, 24 in the 64-bit one.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>

namespace agent_settings::abi {

// "api_settings_query": on success *value receives a new BSTR that the caller frees. A setting
// that does not exist answers 0x80070002.
struct query_record_t {
  std::uint32_t size;
  BSTR name;
  BSTR* value;
};

// "api_settings_set": stores `value` under `name`.
struct set_record_t {
  std::uint32_t size;
  BSTR name;
  BSTR value;
};

// "api_settings_env": the same form as a query, over the library's own facts instead of the
// settings (resolved by the component, never called by it).
using env_record_t = query_record_t;

using query_fn = HRESULT(WINAPI*)(query_record_t* record);
using set_fn = HRESULT(WINAPI*)(set_record_t* record);
using env_fn = HRESULT(WINAPI*)(env_record_t* record);

inline constexpr char kQueryExport[] = "api_settings_query";
inline constexpr char kSetExport[] = "api_settings_set";
inline constexpr char kEnvExport[] = "api_settings_env";

#if defined(_WIN64)
static_assert(sizeof(query_record_t) == 24 && sizeof(set_record_t) == 24);
#else
static_assert(sizeof(query_record_t) == 12 && sizeof(set_record_t) == 12);
#endif

}  // namespace agent_settings::abi
