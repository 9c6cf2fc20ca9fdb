#include "step_clock.h"

#include <cstdint>
#include <cstdio>
#include <utility>
#include <algorithm>
#include <atomic>

namespace devbrowser {
namespace {

longest_step_t g_longest;
// The longest unanswered time, in microseconds (-1: none timed), and when the send under way
// began (performance-counter ticks; 0: none under way); written by the watching thread.
std::atomic<std::int64_t> g_unanswered_us{-1};
std::atomic<std::int64_t> g_pending_since{0};
// The tool's own work (tool_work_t): how deep, and a count that moves at each start and end, so
// that a send that overlapped any of it is not counted.
std::atomic<int> g_tool_depth{0};
std::atomic<std::uint64_t> g_tool_epoch{0};
std::atomic<std::uint64_t> g_pending_epoch{0};

std::int64_t counter_now() noexcept {
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  return now.QuadPart;
}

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

answer_watch_t::answer_watch_t() {
  window_ = ::CreateWindowExW(0, L"STATIC", L"answer watch", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr);
  if (window_) thread_ = ::CreateThread(nullptr, 0, &answer_watch_t::watch, this, 0, nullptr);
}

answer_watch_t::~answer_watch_t() {
  if (thread_) {
    ::InterlockedExchange(&stop_, 1);
    // The watcher may be waiting for this thread's answer: answer while waiting for it to end.
    while (::MsgWaitForMultipleObjects(1, &thread_, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
      MSG msg;
      ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    ::CloseHandle(thread_);
  }
  if (window_) ::DestroyWindow(window_);
}

DWORD WINAPI answer_watch_t::watch(void* context) noexcept {
  auto* self = static_cast<answer_watch_t*>(context);
  while (::InterlockedCompareExchange(&self->stop_, 0, 0) == 0) {
    const stopwatch_t watch;
    const std::uint64_t epoch = g_tool_epoch.load();
    g_pending_epoch.store(epoch);
    g_pending_since.store(counter_now());
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(self->window_, WM_NULL, 0, 0, SMTO_NORMAL, 600000, &result);
    g_pending_since.store(0);
    if (g_tool_depth.load() == 0 && g_tool_epoch.load() == epoch) {
      const auto us = static_cast<std::int64_t>(watch.elapsed_ms() * 1000.0);
      std::int64_t seen = g_unanswered_us.load();
      while (us > seen && !g_unanswered_us.compare_exchange_weak(seen, us)) {
      }
    }
    ::Sleep(20);
  }
  return 0;
}

double take_longest_unanswered_ms() noexcept {
  double ms = double(g_unanswered_us.exchange(-1)) / 1000.0;
  // A send still waiting counts with what it has waited so far (the thread reads this between
  // two of its own steps, when it may not have answered yet).
  if (const std::int64_t since = g_pending_since.load();
      since != 0 && g_tool_depth.load() == 0 && g_pending_epoch.load() == g_tool_epoch.load())
    ms = std::max(ms, double(counter_now() - since) * 1000.0 / counter_frequency());
  return ms < 0 ? -1.0 : ms;
}

tool_work_t::tool_work_t() noexcept {
  ++g_tool_depth;
  ++g_tool_epoch;
}

tool_work_t::~tool_work_t() {
  ++g_tool_epoch;
  --g_tool_depth;
}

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
