// The process's GDI and USER objects, as counted by tests and development tools that look for
// leaks: the system's own counts, or where the system does not count them (Wine answers 0 to
// GetGuiResources) the live handles found by probing every handle index with a zero upper word,
// which Wine's handle tables take for "whatever the generation".
//
//   const platform::win32::gui_counts_t before = platform::win32::gui_counts();
#pragma once

#include <windows.h>

#include <cstdint>

namespace platform::win32 {

struct gui_counts_t {
  DWORD gdi = 0;
  DWORD user = 0;
};

template <class IsLive>
DWORD probe_handles(unsigned first, unsigned step, IsLive&& is_live) {
  DWORD n = 0;
  for (unsigned v = first; v <= 0xFFFF; v += step) {
    if (is_live(static_cast<std::uintptr_t>(v))) ++n;
  }
  return n;
}

inline gui_counts_t gui_counts() {
  gui_counts_t counts{::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS),
                      ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS)};
  if (counts.gdi == 0) {
    counts.gdi = probe_handles(1, 1, [](std::uintptr_t h) { return ::GetObjectType(reinterpret_cast<HGDIOBJ>(h)) != 0; });
  }
  if (counts.user == 0) {
    counts.user = probe_handles(0x20, 2, [](std::uintptr_t h) {
      return ::IsWindow(reinterpret_cast<HWND>(h)) || ::IsMenu(reinterpret_cast<HMENU>(h));
    });
  }
  return counts;
}

}  // namespace platform::win32
