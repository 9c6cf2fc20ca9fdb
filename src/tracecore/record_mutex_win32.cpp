#include "tracecore/record_mutex_win32.h"

#include <cstdio>
#include <vector>

#include "platform/win32_raii.h"

namespace tracecore {

using platform::win32::unique_handle;

namespace {

class named_record_lock final : public record_lock_t {
 public:
  explicit named_record_lock(unique_handle m) : m_(std::move(m)) {}
  void lock() noexcept override {
    DWORD r = ::WaitForSingleObject(m_.get(), INFINITE);
    // An abandoned mutex is ours now; a failed wait leaves the flag of the last holder (false).
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) owned_ = true;
  }
  void unlock() noexcept override {
    if (owned_) ::ReleaseMutex(m_.get());
    owned_ = false;
  }

 private:
  unique_handle m_;
  bool owned_ = false;  // written only by the thread that holds the mutex
};

// A security descriptor in absolute form with the storage it points into.
class mutex_security_t {
 public:
  bool build() {
    if (!::InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION)) return false;
    unique_handle token;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) {
      user_ = token_info(token.get(), TokenUser);
      group_ = token_info(token.get(), TokenPrimaryGroup);
      if (!user_.empty())
        ::SetSecurityDescriptorOwner(&sd_, reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid, FALSE);
      if (!group_.empty())
        ::SetSecurityDescriptorGroup(
            &sd_, reinterpret_cast<TOKEN_PRIMARY_GROUP*>(group_.data())->PrimaryGroup, FALSE);
    }
    static const WELL_KNOWN_SID_TYPE kGranted[] = {WinAuthenticatedUserSid, WinLocalSystemSid,
                                                   WinBuiltinAdministratorsSid, WinBuiltinUsersSid};
    DWORD acl_size = sizeof(ACL);
    for (auto type : kGranted) {
      DWORD size = SECURITY_MAX_SID_SIZE;
      sids_.emplace_back(size);
      if (!::CreateWellKnownSid(type, nullptr, sids_.back().data(), &size)) return false;
      acl_size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(sids_.back().data());
    }
    acl_.resize(acl_size);
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    if (!::InitializeAcl(acl, acl_size, ACL_REVISION)) return false;
    for (auto& sid : sids_)
      if (!::AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid.data())) return false;
    return ::SetSecurityDescriptorDacl(&sd_, TRUE, acl, FALSE) != FALSE;
  }
  SECURITY_DESCRIPTOR* get() { return &sd_; }

 private:
  static std::vector<BYTE> token_info(HANDLE token, TOKEN_INFORMATION_CLASS cls) {
    DWORD size = 0;
    ::GetTokenInformation(token, cls, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<BYTE> buf(size);
    if (!::GetTokenInformation(token, cls, buf.data(), size, &size)) return {};
    return buf;
  }

  SECURITY_DESCRIPTOR sd_{};
  std::vector<BYTE> user_, group_, acl_;
  std::vector<std::vector<BYTE>> sids_;
};

}  // namespace

std::wstring record_mutex_name(DWORD process_id) {
  wchar_t name[64];
  std::swprintf(name, 64, L"Global\\%ls_%04X", L"QVMAX_tracemutex", unsigned(process_id));
  return name;
}

std::unique_ptr<record_lock_t> make_record_mutex() {
  std::wstring name = record_mutex_name(::GetCurrentProcessId());
  mutex_security_t security;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
  if (security.build()) sa.lpSecurityDescriptor = security.get();
  unique_handle m(::CreateMutexW(&sa, FALSE, name.c_str()));
  if (!m && ::GetLastError() == ERROR_ACCESS_DENIED)
    m.reset(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str()));
  if (!m) return nullptr;
  return std::make_unique<named_record_lock>(std::move(m));
}

}  // namespace tracecore
