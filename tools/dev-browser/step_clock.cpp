#include "step_clock.h"

#include <cstdint>
#include <cstdio>
#include <utility>

namespace devbrowser {
namespace {

longest_step_t g_longest;

double counter_frequency() noexcept {
  static const double frequency = [] {
    LARGE_INTEGER f{};
    ::QueryPerformanceFrequency(&f);
    return double(f.QuadPart);
  }();
  return frequency;
}

}  // namespace

stopwatch_t::stopwatch_t() noexcept { ::QueryPerformanceCounter(&start_); }

double stopwatch_t::elapsed_ms() const noexcept {
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  return double(now.QuadPart - start_.QuadPart) * 1000.0 / counter_frequency();
}

void record_step(double ms, const std::function<std::string()>& what) noexcept {
  if (ms <= g_longest.ms) return;
  g_longest.ms = ms;
  try {
    g_longest.what = what();
  } catch (...) {
    g_longest.what = "(unnamed)";
  }
}

longest_step_t take_longest_step() noexcept { return std::exchange(g_longest, longest_step_t{}); }

std::string message_text(const MSG& msg) {
  char name[128] = {};
  switch (msg.message) {
    case WM_TIMER: std::snprintf(name, sizeof name, "WM_TIMER"); break;
    case WM_PAINT: std::snprintf(name, sizeof name, "WM_PAINT"); break;
    case WM_MOUSEMOVE: std::snprintf(name, sizeof name, "WM_MOUSEMOVE"); break;
    case WM_LBUTTONDOWN: std::snprintf(name, sizeof name, "WM_LBUTTONDOWN"); break;
    case WM_LBUTTONUP: std::snprintf(name, sizeof name, "WM_LBUTTONUP"); break;
    default:
      // A registered message's number is an atom of the table that also names clipboard
      // formats.
      if (msg.message < 0xC000 || msg.message > 0xFFFF || ::GetClipboardFormatNameA(msg.message, name, sizeof name) <= 0)
        std::snprintf(name, sizeof name, "message 0x%04X", unsigned(msg.message));
  }
  char cls[64] = "no window";
  if (msg.hwnd && !::GetClassNameA(msg.hwnd, cls, sizeof cls)) std::snprintf(cls, sizeof cls, "a window now gone");
  char text[256];
  std::snprintf(text, sizeof text, "%s wParam=0x%llX lParam=0x%llX to %s", name,
                static_cast<unsigned long long>(msg.wParam),
                static_cast<unsigned long long>(static_cast<std::uintptr_t>(msg.lParam)), cls);
  return text;
}

}  // namespace devbrowser
