// The security of the kernel objects the component creates for the Agent: the payload
// mappings and the channel mutex. The Agent may run as another user or at another integrity
// level, so the objects name their owner and group explicitly, grant the Agent's possible
// accounts what the exchange needs, and carry the low-integrity label so that a browser at low
// integrity and the Agent can both reach them. What that still lets every process of the
// session do (open a payload for reading while a transfer runs, take the mutex) is in the
// channel's README.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace agent_channel::win32 {

enum class object_kind_t {
  mapping,  // payload mappings: read for users (the Agent only reads them), all access for administrators
  mutex,    // the channel mutex: wait and release for users, all access for administrators
};

// Access granted to Authenticated Users and Users, and to Administrators and Local System.
struct access_masks_t {
  DWORD users;
  DWORD administrators;
};
access_masks_t access_masks(object_kind_t kind) noexcept;

// Owner (the token's user), group (the token's primary group) and the discretionary ACL, in
// buffers owned by the object; get() points into them, so the object is neither copied nor
// moved.
class security_attributes_t {
 public:
  security_attributes_t(const security_attributes_t&) = delete;
  security_attributes_t& operator=(const security_attributes_t&) = delete;

  // Nothing when the token or the descriptor cannot be had; `status` then says why.
  static std::unique_ptr<security_attributes_t> make(object_kind_t kind, std::uint32_t& status);

  // The process's attributes of that kind, made on first use and kept: the token's user and
  // group do not change while the process runs, and every transfer creates objects with them.
  // Null (with `status`) when they cannot be made; a later call tries again.
  static security_attributes_t* shared(object_kind_t kind, std::uint32_t& status);

  SECURITY_ATTRIBUTES* get() noexcept { return &attributes_; }

 private:
  security_attributes_t() = default;

  std::vector<std::uint8_t> owner_;
  std::vector<std::uint8_t> group_;
  std::vector<std::uint8_t> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

// Gives a kernel object the low-integrity, no-write-up label on Windows 6 and later. Failures
// are traced and otherwise ignored: an object without the label still serves a browser at the
// Agent's own level. The label itself is converted once per process.
void apply_low_integrity_label(HANDLE object) noexcept;

}  // namespace agent_channel::win32
