/*
 * Builds the security attributes and the integrity label that the channel's payload mappings and
 * mutex are created with. make assembles a descriptor from the token's user and primary group and
 * a four-entry DACL whose masks come from access_masks, and shared keeps one such object per kind
 * for the rest of the process. apply_low_integrity_label converts the label string into a SACL
 * once, under a lock, and sets it on each object it is given, skipping everything before Windows
 * 6.
 */
#include "agent/channel/channel_security_win32.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <mutex>

#include "platform/identity_win32.h"
#include "platform/win32_raii.h"
#include "tracecore/trace.h"

namespace agent_channel::win32 {
namespace {

[[maybe_unused]] constexpr char kTraceSource[] = "agent/Channel.cpp";

using platform::win32::unique_handle;
using platform::win32::unique_local;

std::uint32_t last_status() noexcept { return tracecore::status_from_last_error(::GetLastError()); }

bool query_windows_6_or_later() noexcept {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
  // When the version cannot be read, labelling is attempted anyway.
  if (!::GetVersionExW(&info)) return true;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
  return info.dwMajorVersion >= 6;
}

bool windows_6_or_later() noexcept {
  // Asked once per process; the static is initialised on first use.
  static const bool answer = query_windows_6_or_later();
  return answer;
}

// The label as a security descriptor, converted once; its SACL is what every object receives.
struct label_t {
  std::mutex lock;
  // Holds the descriptor the conversion returned; sacl points into it, so it lives as long as the
  // process.
  unique_local descriptor;
  PACL sacl = nullptr;
};

label_t& label() {
  static label_t l;
  return l;
}

}  // namespace

access_masks_t access_masks(object_kind_t kind) noexcept {
  // The Agent only reads a payload: nobody but its creator needs to write one.
  if (kind == object_kind_t::mapping) return {FILE_MAP_READ, 0xF001F};
  return {SYNCHRONIZE | READ_CONTROL | MUTEX_MODIFY_STATE, MUTEX_ALL_ACCESS};
}

std::unique_ptr<security_attributes_t> security_attributes_t::make(object_kind_t kind, std::uint32_t& status) {
  status = 0;
  // The constructor is private, so the object is made here with new rather than make_unique.
  std::unique_ptr<security_attributes_t> sa(new security_attributes_t);
  unique_handle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) {
    status = last_status();
    return nullptr;
  }
  sa->owner_ = platform::win32::token_sid(token.get(), TokenUser);
  sa->group_ = platform::win32::token_sid(token.get(), TokenPrimaryGroup);
  if (sa->owner_.empty() || sa->group_.empty()) {
    status = last_status();
    return nullptr;
  }

  const WELL_KNOWN_SID_TYPE trustees[] = {WinAuthenticatedUserSid, WinBuiltinUsersSid,
                                          WinBuiltinAdministratorsSid, WinLocalSystemSid};
  const access_masks_t masks = access_masks(kind);
  // ACCESS_ALLOWED_ACE already counts the first DWORD of its SID, so that is replaced by the
  // largest possible SID: 12 - 4 + 68 = 76 bytes, and 8 + 4 * 76 = 312 for the whole ACL.
  const DWORD ace_size = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + SECURITY_MAX_SID_SIZE;
  sa->acl_.resize(sizeof(ACL) + std::size(trustees) * ace_size);
  auto* acl = reinterpret_cast<ACL*>(sa->acl_.data());
  if (!::InitializeAcl(acl, static_cast<DWORD>(sa->acl_.size()), ACL_REVISION)) {
    status = last_status();
    return nullptr;
  }
  for (std::size_t i = 0; i < std::size(trustees); ++i) {
    std::uint8_t sid[SECURITY_MAX_SID_SIZE];
    DWORD sid_size = sizeof sid;
    // The order of trustees matters: the first two (Authenticated Users, Users) get the users
    // mask, Administrators and Local System the administrators mask.
    const DWORD mask = i < 2 ? masks.users : masks.administrators;
    if (!::CreateWellKnownSid(trustees[i], nullptr, sid, &sid_size) ||
        !::AddAccessAllowedAce(acl, ACL_REVISION, mask, sid)) {
      status = last_status();
      return nullptr;
    }
  }

  // The descriptor points into owner_, group_ and acl_ instead of copying them, which is why these
  // vectors are not touched again and the object is never moved.
  if (!::InitializeSecurityDescriptor(&sa->descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorOwner(&sa->descriptor_, sa->owner_.data(), FALSE) ||
      !::SetSecurityDescriptorGroup(&sa->descriptor_, sa->group_.data(), FALSE) ||
      !::SetSecurityDescriptorDacl(&sa->descriptor_, TRUE, acl, FALSE)) {
    status = last_status();
    return nullptr;
  }
  sa->attributes_.nLength = sizeof sa->attributes_;
  sa->attributes_.lpSecurityDescriptor = &sa->descriptor_;
  sa->attributes_.bInheritHandle = FALSE;
  return sa;
}

security_attributes_t* security_attributes_t::shared(object_kind_t kind, std::uint32_t& status) {
  static std::mutex lock;
  static std::unique_ptr<security_attributes_t> kept[2];
  std::lock_guard hold(lock);
  // Slot 0 holds the mapping attributes and slot 1 the mutex attributes; a failed make leaves the
  // slot empty, so the next call retries.
  auto& slot = kept[kind == object_kind_t::mapping ? 0 : 1];
  status = 0;
  if (!slot) slot = make(kind, status);
  return slot.get();
}

void apply_low_integrity_label(HANDLE object) noexcept {
  if (!windows_6_or_later()) return;
  label_t& l = label();
  PACL sacl = nullptr;
  {
    std::lock_guard hold(l.lock);
    // On a failed conversion l.sacl stays null and a later call tries again.
    if (!l.sacl) {
      PSECURITY_DESCRIPTOR raw = nullptr;
      if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"S:(ML;;NW;;;LW)", SDDL_REVISION_1, &raw,
                                                                  nullptr)) {
        QV_TRACE_ERROR("SACL 1", last_status());
        return;
      }
      unique_local descriptor(raw);
      BOOL present = FALSE, defaulted = FALSE;
      PACL found = nullptr;
      if (!::GetSecurityDescriptorSacl(raw, &present, &found, &defaulted) || !found) {
        QV_TRACE_ERROR("SACL 2", last_status());
        return;
      }
      l.descriptor = std::move(descriptor);
      l.sacl = found;
    }
    sacl = l.sacl;
  }
  // SetSecurityInfo returns its error instead of setting the last error, so the trace status is
  // derived from that value; it runs outside the lock.
  const DWORD error =
      ::SetSecurityInfo(object, SE_KERNEL_OBJECT, LABEL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, sacl);
  if (error != ERROR_SUCCESS && tracecore::on()) {
    char text[40];
    std::snprintf(text, sizeof text, "set SACL failed 0x%x", static_cast<unsigned>(error));
    tracecore::error(text, tracecore::status_from_last_error(error));
  }
}

}  // namespace agent_channel::win32
