/*
 * Extracts Windows SIDs as owned byte vectors from tokens, processes and kernel objects, and
 * compares them to decide whether an object's owner is this process's user.
 */
#include "platform/identity_win32.h"

#include <aclapi.h>

#include "platform/win32_raii.h"

namespace platform::win32 {
namespace {

// Copies the SID out of the buffer it points into, which the caller frees afterwards; a null or
// invalid SID gives an empty vector.
sid_bytes_t copy_sid(PSID sid) {
  if (!sid || !::IsValidSid(sid)) return {};
  sid_bytes_t out(::GetLengthSid(sid));
  if (!::CopySid(static_cast<DWORD>(out.size()), out.data(), sid)) return {};
  return out;
}

}  // namespace

sid_bytes_t token_sid(HANDLE token, TOKEN_INFORMATION_CLASS what) {
  DWORD needed = 0;
  ::GetTokenInformation(token, what, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::vector<std::uint8_t> info(needed);
  if (!::GetTokenInformation(token, what, info.data(), needed, &needed)) return {};
  if (what == TokenUser) return copy_sid(reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid);
  if (what == TokenPrimaryGroup) return copy_sid(reinterpret_cast<TOKEN_PRIMARY_GROUP*>(info.data())->PrimaryGroup);
  if (what == TokenOwner) return copy_sid(reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner);
  return {};
}

sid_bytes_t process_user_sid(HANDLE process) {
  unique_handle token;
  if (!::OpenProcessToken(process, TOKEN_QUERY, token.put())) return {};
  return token_sid(token.get(), TokenUser);
}

const sid_bytes_t& this_process_user_sid() {
  // Computed once: a failed lookup stays empty for the life of the process, and same_sid never
  // matches an empty SID.
  static const sid_bytes_t sid = process_user_sid(::GetCurrentProcess());
  return sid;
}

bool owned_by_this_user(const sid_bytes_t& owner) {
  // The token's default owner for new objects can differ from its user, so an owner matching
  // either one counts as this user.
  static const sid_bytes_t default_owner = [] {
    unique_handle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return sid_bytes_t{};
    return token_sid(token.get(), TokenOwner);
  }();
  return same_sid(owner, this_process_user_sid()) || same_sid(owner, default_owner);
}

sid_bytes_t object_owner_sid(HANDLE object) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &raw) != ERROR_SUCCESS)
    return {};
  unique_local descriptor(raw);
  return copy_sid(owner);
}

bool same_sid(const sid_bytes_t& a, const sid_bytes_t& b) noexcept {
  if (a.empty() || b.empty()) return false;
  return ::EqualSid(const_cast<std::uint8_t*>(a.data()), const_cast<std::uint8_t*>(b.data())) != 0;
}

}  // namespace platform::win32
