// Who a process or a kernel object belongs to: the security identifiers the component compares
// before it believes something another process made (the Agent's window, its lookup table),
// and those it writes into the objects it creates itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace platform::win32 {

// A security identifier as its bytes; empty for none.
using sid_bytes_t = std::vector<std::uint8_t>;

// The user (TokenUser), the primary group (TokenPrimaryGroup) or the default owner
// (TokenOwner) of an open token; empty when the token cannot be read.
sid_bytes_t token_sid(HANDLE token, TOKEN_INFORMATION_CLASS what);

// The user of a process, opened with PROCESS_QUERY_LIMITED_INFORMATION or more; empty when its
// token cannot be opened.
sid_bytes_t process_user_sid(HANDLE process);

// The user of this process, read once.
const sid_bytes_t& this_process_user_sid();

// Whether `owner` is the owner this process's user gives what it creates: its own identifier,
// or the default owner of its token (an elevated administrator's token names the
// Administrators group there).
bool owned_by_this_user(const sid_bytes_t& owner);

// The owner of a kernel object, opened with READ_CONTROL; empty when it cannot be read.
sid_bytes_t object_owner_sid(HANDLE object);

// Whether both are the same, valid identifier.
bool same_sid(const sid_bytes_t& a, const sid_bytes_t& b) noexcept;

}  // namespace platform::win32
