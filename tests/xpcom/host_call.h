// Calls an interface method the way a host built with Microsoft's compiler does: it takes the
// function from the object's table of methods by slot number and calls it as a plain function
// with the object as its first argument. On 32-bit Windows that host uses the stdcall
// convention for every interface method: the object and the arguments on the stack, the callee
// removes them. A method compiled with another convention (GCC's default for member functions
// there takes the object in ECX) sees a wrong object and shifted arguments. On the 64-bit
// targets and natively there is only one convention, and the object is its first argument, so
// the same calls hold everywhere.
//
// The convention is written out here instead of taken from xpcom/nscore.h, so that a wrong
// definition there cannot make these calls agree with it.
#pragma once

#include <cstddef>

#include "xpcom/nscore.h"

#if defined(_WIN32) && !defined(_WIN64)
#define QV_TEST_HOST_CONVENTION __attribute__((stdcall))
#else
#define QV_TEST_HOST_CONVENTION
#endif

namespace xpcom_test {

// Calls slot `slot` of `object`'s table of methods. Arguments are passed as the host passes
// them: references as pointers, identifiers by address.
template <class R = nsresult, class... Args>
R host_call(void* object, std::size_t slot, Args... args) {
  using method_t = R(QV_TEST_HOST_CONVENTION*)(void*, Args...);
  method_t const* table = *static_cast<method_t const* const*>(object);
  return table[slot](object, args...);
}

// The three slots every interface starts with.
enum supports_slot_t : std::size_t { kQueryInterface = 0, kAddRef = 1, kRelease = 2 };

inline std::uint32_t host_add_ref(void* object) { return host_call<std::uint32_t>(object, kAddRef); }
inline std::uint32_t host_release(void* object) { return host_call<std::uint32_t>(object, kRelease); }

}  // namespace xpcom_test
