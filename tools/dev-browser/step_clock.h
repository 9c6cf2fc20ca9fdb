// How long one step of this thread took: a browser-interface call that a scenario step makes,
// the creation or release of a window's component, or one message handled from the thread's
// queue, whichever window it is for (an Agent message the browser window forwards to the
// component's window, the icon's clicks and timers with the menu command its menu runs), with
// the messages other threads and processes sent, which are delivered while the thread looks for
// messages. Every browser window runs on the browser's one thread and waits while a step runs,
// unless the step runs a modal loop of its own (the icon's menu), which handles their messages
// meanwhile. The "longest-step" step prints the longest since it was last asked.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace devbrowser {

// Milliseconds since it was made, by the performance counter.
class stopwatch_t {
 public:
  stopwatch_t() noexcept;
  double elapsed_ms() const noexcept;

 private:
  LARGE_INTEGER start_{};
};

// Keeps the step as the longest when it took longer than every other since the last
// take_longest_step(); `what` names it and is asked only then.
void record_step(double ms, const std::function<std::string()>& what) noexcept;

struct longest_step_t {
  double ms = -1;  // below 0: no step since the last look
  std::string what;
};

// The longest step since the last call, and a fresh start.
longest_step_t take_longest_step() noexcept;

// How long this thread left a message sent to it unanswered: while it lives, a watching thread
// sends a message to a window of this thread every 20 ms and times the answer. A modal loop of
// the thread's own (the icon's menu) answers it; a wait that takes no messages does not, and
// every other process that sends to the browser (the Agent) waits as long. Made and ended on the
// watched thread.
class answer_watch_t {
 public:
  answer_watch_t();
  ~answer_watch_t();
  answer_watch_t(const answer_watch_t&) = delete;
  answer_watch_t& operator=(const answer_watch_t&) = delete;

 private:
  static DWORD WINAPI watch(void* self) noexcept;
  HWND window_ = nullptr;
  HANDLE thread_ = nullptr;
  volatile LONG stop_ = 0;
};

// The longest time a message sent to the watched thread waited for its answer since the last
// call (below 0: none timed), and a fresh start.
double take_longest_unanswered_ms() noexcept;

// While one lives, the thread does this program's own work (counting what the process holds,
// loading a page from its file), not a browser's: a message sent meanwhile waits for the tool,
// and its wait is not counted.
class tool_work_t {
 public:
  tool_work_t() noexcept;
  ~tool_work_t();
  tool_work_t(const tool_work_t&) = delete;
  tool_work_t& operator=(const tool_work_t&) = delete;
};

// A message taken from the queue, as a step is named: its name (a registered message by the
// name it was registered with), wParam, lParam and the class of its window.
std::string message_text(const MSG& msg);

}  // namespace devbrowser
