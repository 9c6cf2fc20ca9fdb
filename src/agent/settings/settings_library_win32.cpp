/*
 * Loads the settings library inside the activation context of this component's own manifest and
 * resolves its three exports by name. Each call is turned into a size-stamped record of BSTRs, and
 * its HRESULT comes back as a signed 32-bit status. A C++ exception thrown by an export is caught
 * at the call and becomes a status, so nothing leaves these methods by throwing.
 * process_settings_library builds one shared instance on first use, and every later caller gets
 * that same object.
 */
#include "agent/settings/settings_library_win32.h"

#include <new>

#include "agent/settings/bstr_win32.h"
#include "agent/settings/installation_dir.h"
#include "agent/settings/installation_dir_win32.h"
#include "agent/settings/text_settings.h"
#include "platform/module_win32.h"
#include "platform/utf.h"
#include "tracecore/guard.h"

namespace agent_settings {

using platform::win32::unique_module;

namespace {

// The HRESULT is widened to int32 unchanged, so its sign still marks failure; a
// tracecore::com_error yields its own status and anything else yields kStatusUnexpected.
template <class Fn, class Record>
std::int32_t call_export(Fn fn, Record& record) noexcept {
  try {
    return std::int32_t(fn(&record));
  } catch (const tracecore::com_error& e) {
    return std::int32_t(e.status());
  } catch (...) {
    return kStatusUnexpected;
  }
}

}  // namespace

activation_scope_t::activation_scope_t(HMODULE module) noexcept {
  // Each early return leaves context_ as INVALID_HANDLE_VALUE and cookie_ at 0, so the destructor
  // does nothing and the thread's context stays as it was.
  if (!module || !::FindResourceW(module, ISOLATIONAWARE_MANIFEST_RESOURCE_ID, RT_MANIFEST)) return;
  std::u16string path;
  try {
    path = module_path(module);
  } catch (...) {
    return;
  }
  if (path.empty()) return;
  ACTCTXW context{};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.hModule = module;
  context.lpResourceName = ISOLATIONAWARE_MANIFEST_RESOURCE_ID;
  context.lpSource = reinterpret_cast<const wchar_t*>(path.c_str());
  context_ = ::CreateActCtxW(&context);
  if (context_ == INVALID_HANDLE_VALUE) return;
  // A context that was created but not activated keeps cookie_ at 0, so the destructor releases it
  // without deactivating it.
  if (!::ActivateActCtx(context_, &cookie_)) cookie_ = 0;
}

activation_scope_t::~activation_scope_t() {
  if (cookie_ != 0) ::DeactivateActCtx(0, cookie_);
  if (context_ != INVALID_HANDLE_VALUE) ::ReleaseActCtx(context_);
}

settings_library_t::settings_library_t(unique_module module) noexcept : module_(std::move(module)) {
  if (!module_) return;
  HMODULE m = module_.get();
  exports_.query = reinterpret_cast<abi::query_fn>(reinterpret_cast<void*>(::GetProcAddress(m, abi::kQueryExport)));
  exports_.set = reinterpret_cast<abi::set_fn>(reinterpret_cast<void*>(::GetProcAddress(m, abi::kSetExport)));
  exports_.env = reinterpret_cast<abi::env_fn>(reinterpret_cast<void*>(::GetProcAddress(m, abi::kEnvExport)));
}

settings_library_t settings_library_t::load(const std::vector<std::u16string>& paths) noexcept {
  // The scope spans every LoadLibraryW below, so the libraries loaded here are resolved under this
  // module's manifest; it ends when load returns.
  activation_scope_t scope(own_module());
  for (const auto& path : paths) {
    unique_module module(::LoadLibraryW(reinterpret_cast<const wchar_t*>(path.c_str())));
    if (module) return settings_library_t(std::move(module));
  }
  return {};
}

std::int32_t settings_library_t::query(std::u16string_view name, std::u16string& value) const noexcept {
  if (!exports_.query) return kStatusNotImplemented;
  unique_bstr bname = unique_bstr::from(name);
  if (!bname) return kStatusOutOfMemory;
  unique_bstr result;
  // The size field lets the library check the record's layout, and result.put() gives it the slot
  // that receives the new BSTR, which result then holds.
  abi::query_record_t record{sizeof(abi::query_record_t), bname.get(), result.put()};
  std::int32_t status = call_export(exports_.query, record);
  // On failure, `value` is left as the caller passed it.
  if (setting_failed(status)) return status;
  try {
    value = result.text();
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  }
  return status;
}

std::int32_t settings_library_t::set(std::u16string_view name, std::u16string_view value) const noexcept {
  if (!exports_.set) return kStatusNotImplemented;
  unique_bstr bname = unique_bstr::from(name);
  unique_bstr bvalue = unique_bstr::from(value);
  if (!bname || !bvalue) return kStatusOutOfMemory;
  abi::set_record_t record{sizeof(abi::set_record_t), bname.get(), bvalue.get()};
  return call_export(exports_.set, record);
}

HMODULE own_module() noexcept { return platform::win32::this_module(); }

std::u16string module_path(HMODULE module) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    // A return equal to the buffer size means the path was cut short, so the buffer doubles from
    // MAX_PATH (260, 520, … 33280); past 32768 units the path is given up and the result is empty.
    DWORD n = ::GetModuleFileNameW(module, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return platform::wide_to_utf16(std::wstring_view(buffer.data(), n));
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

const settings_library_t& process_settings_library() noexcept {
  // Built once, by the first caller on any thread; a failure to allocate leaves the library out.
  static const settings_library_t library = [] {
    try {
      // Anything thrown while reading the installation directory or the module path leaves an
      // empty library, whose calls answer kStatusNotImplemented.
      return settings_library_t::load(
          settings_library_paths(read_installation_dir(), module_path(own_module())));
    } catch (...) {
      return settings_library_t();
    }
  }();
  return library;
}

}  // namespace agent_settings
