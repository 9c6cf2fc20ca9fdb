// Enumeration of windows with a callable that returns false to stop. The callable runs inside
// a system callback, whose frames an exception must never cross (the unwinder cannot pass
// through them, and the system's state would be left half-way): whatever the callable throws
// (an allocation failure while it reads a class name, say) is caught in the callback, traced
// by the boundary guard, and ends the enumeration.
#pragma once

#include <windows.h>

#include <type_traits>

#include "tracecore/guard.h"
#include "tracecore/trace.h"

namespace qvext::windows {

namespace detail {

template <class F>
BOOL CALLBACK visit(HWND window, LPARAM param) noexcept {
  bool more = false;
  static_cast<void>(tracecore::guarded([&] {
    QV_SCOPE("  enum");
    more = (*reinterpret_cast<F*>(param))(window);
  }));
  return more ? TRUE : FALSE;
}

}  // namespace detail

template <class F>
void for_thread_windows(F&& f) {
  ::EnumThreadWindows(::GetCurrentThreadId(), &detail::visit<std::remove_reference_t<F>>,
                      reinterpret_cast<LPARAM>(&f));
}

template <class F>
void for_descendants(HWND window, F&& f) {
  if (!window) return;  // a null parent would enumerate every top-level window
  ::EnumChildWindows(window, &detail::visit<std::remove_reference_t<F>>, reinterpret_cast<LPARAM>(&f));
}

}  // namespace qvext::windows
