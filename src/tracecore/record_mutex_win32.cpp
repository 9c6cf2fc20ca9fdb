#include "tracecore/record_mutex_win32.h"

#include <cstdio>
#include <vector>

#include "platform/win32_raii.h"

namespace tracecore {

using platform::win32::unique_handle;

namespace {

class named_record_lock final : public record_lock_t {
 public:
  named_record_lock(unique_handle m, DWORD wait_ms) : m_(std::move(m)), wait_ms_(wait_ms) {}
  bool lock() noexcept override {
    // Trace calls run on the browser's thread: a holder that does not let go costs records,
    // never the host's responsiveness. An abandoned mutex is ours now.
    DWORD r = ::WaitForSingleObject(m_.get(), wait_ms_);
    owned_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    return owned_;
  }
  void unlock() noexcept override {
    if (owned_) ::ReleaseMutex(m_.get());
    owned_ = false;
  }

 private:
  unique_handle m_;
  DWORD wait_ms_;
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
    // Only the user the process runs as and the system may hold the mutex: a process of
    // another user could otherwise stall every trace call of this one.
    if (user_.empty()) return false;
    std::vector<PSID> granted{reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid};
    DWORD size = SECURITY_MAX_SID_SIZE;
    system_.resize(size);
    if (!::CreateWellKnownSid(WinLocalSystemSid, nullptr, system_.data(), &size)) return false;
    granted.push_back(system_.data());
    DWORD acl_size = sizeof(ACL);
    for (PSID sid : granted) acl_size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(sid);
    acl_.resize(acl_size);
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    if (!::InitializeAcl(acl, acl_size, ACL_REVISION)) return false;
    for (PSID sid : granted)
      if (!::AddAccessAllowedAce(acl, ACL_REVISION, MUTEX_ALL_ACCESS, sid)) return false;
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
  std::vector<BYTE> user_, group_, system_, acl_;
};

}  // namespace

std::wstring record_mutex_name(DWORD process_id) {
  wchar_t name[64];
  std::swprintf(name, 64, L"Global\\%ls_%04X", L"QVMAX_tracemutex", unsigned(process_id));
  return name;
}

std::unique_ptr<record_lock_t> make_record_mutex(DWORD wait_ms) {
  std::wstring name = record_mutex_name(::GetCurrentProcessId());
  mutex_security_t security;
  // Without the user's SID there is no descriptor to give: no mutex either, rather than one
  // with the default access list (the tracer keeps its in-process lock).
  if (!security.build()) return nullptr;
  SECURITY_ATTRIBUTES sa{sizeof sa, security.get(), FALSE};
  unique_handle m(::CreateMutexW(&sa, FALSE, name.c_str()));
  if (!m && ::GetLastError() == ERROR_ACCESS_DENIED)
    m.reset(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str()));
  if (!m) return nullptr;
  return std::make_unique<named_record_lock>(std::move(m), wait_ms);
}

}  // namespace tracecore
