/*
 * Checks the Win32 owners of platform/win32_raii.h: an owner frees its resource when it leaves
 * scope, release() hands the raw value back unfreed, and a moved-from owner is empty and frees
 * nothing. The free is inferred from Win32 itself: KillTimer, UnhookWindowsHookEx, DestroyIcon,
 * ReleaseDC or GetHandleInformation on the raw value fails once the owner is gone and succeeds
 * after release(). Timer, hook and DC tests share the fixture's message-only window; scope_exit is
 * checked on normal exit, reset, move and a throw, and mutex_lock from a second thread.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>
#include <utility>
#include <vector>

#include "platform/win32_raii.h"

namespace {

using platform::win32::get_dc;
using platform::win32::mutex_lock;
using platform::win32::scope_exit;
using platform::win32::set_timer;
using platform::win32::unique_handle;
using platform::win32::unique_hook;
using platform::win32::unique_icon;
using platform::win32::unique_timer;
using platform::win32::unique_window;
using platform::win32::unique_window_dc;

// A message-only window of a class of its own, for timers, hooks and DCs; destroyed with the
// fixture.
class Win32Owners : public ::testing::Test {
 protected:
  static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return ::DefWindowProcW(w, m, wp, lp); }

  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    // The result of RegisterClassW is not checked, so a later SetUp that finds the class
    // registered still creates its window from it.
    wc.lpszClassName = L"QvRaiiTestWindow";
    ::RegisterClassW(&wc);
    window_.reset(::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                    wc.hInstance, nullptr));
    ASSERT_TRUE(window_);
  }

  HWND window() const { return window_.get(); }

 private:
  unique_window window_;
};

// A small icon made from two bitmaps; the caller destroys it.
HICON make_icon() {
  // Four bytes a row for 32 rows is one bit per pixel of a 32 by 32 icon; an all-ones AND mask
  // with a zero XOR mask draws nothing.
  BYTE and_mask[32 * 4];
  BYTE xor_mask[32 * 4];
  FillMemory(and_mask, sizeof and_mask, 0xFF);
  ZeroMemory(xor_mask, sizeof xor_mask);
  return ::CreateIcon(::GetModuleHandleW(nullptr), 32, 32, 1, 1, and_mask, xor_mask);
}

void CALLBACK ignore_timer(HWND, UINT, UINT_PTR, DWORD) {}

// Global because a hook procedure gets no context of its own; each test resets it before
// installing.
int g_hook_calls = 0;
LRESULT CALLBACK counting_hook(int code, WPARAM wp, LPARAM lp) {
  ++g_hook_calls;
  return ::CallNextHookEx(nullptr, code, wp, lp);
}

TEST_F(Win32Owners, WindowTimerIsKilledWithItsOwner) {
  {
    // A 60-second period keeps the timer from firing during the test.
    unique_timer timer = set_timer(window(), 7, 60000);
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer.id(), 7u);
    EXPECT_EQ(timer.window(), window());
  }
  // KillTimer fails here only because the owner already killed the timer.
  EXPECT_FALSE(::KillTimer(window(), 7)) << "the owner left the timer running";
}

TEST_F(Win32Owners, ThreadTimerIsKilledWithItsOwner) {
  UINT_PTR id = 0;
  {
    // Without a window the system picks the id, hence the nonzero check.
    unique_timer timer = set_timer(nullptr, 0, 60000, &ignore_timer);
    ASSERT_TRUE(timer);
    id = timer.id();
    EXPECT_NE(id, 0u);
  }
  EXPECT_FALSE(::KillTimer(nullptr, id));
}

TEST_F(Win32Owners, ReleasedTimerKeepsRunningAndMovedTimerIsKilledOnce) {
  unique_timer first = set_timer(window(), 8, 60000);
  unique_timer second(std::move(first));
  EXPECT_FALSE(first);
  EXPECT_EQ(second.id(), 8u);
  UINT_PTR kept = second.release();
  EXPECT_EQ(kept, 8u);
  EXPECT_FALSE(second);
  EXPECT_TRUE(::KillTimer(window(), kept)) << "release() must leave the timer to the caller";

  unique_timer replaced = set_timer(window(), 9, 60000);
  // Move assignment must kill timer 9 before taking timer 10.
  replaced = set_timer(window(), 10, 60000);
  EXPECT_FALSE(::KillTimer(window(), 9)) << "assignment must kill the timer it replaces";
  replaced.reset();
  EXPECT_FALSE(::KillTimer(window(), 10));
}

TEST_F(Win32Owners, HookIsUnhookedWithItsOwner) {
  HHOOK raw = nullptr;
  g_hook_calls = 0;
  {
    // A WH_CALLWNDPROC hook on this thread sees the SendMessageW to the fixture's window below.
    unique_hook hook(::SetWindowsHookExW(WH_CALLWNDPROC, &counting_hook, nullptr, ::GetCurrentThreadId()));
    ASSERT_TRUE(hook);
    raw = hook.get();
    ::SendMessageW(window(), WM_NULL, 0, 0);
    EXPECT_GT(g_hook_calls, 0) << "the hook was never called while installed";
  }
  int calls = g_hook_calls;
  ::SendMessageW(window(), WM_NULL, 0, 0);
  EXPECT_EQ(g_hook_calls, calls) << "the hook still runs after its owner is gone";
  // Unhooking a handle the owner already unhooked fails.
  EXPECT_FALSE(::UnhookWindowsHookEx(raw));
}

TEST_F(Win32Owners, ReleasedHookStaysInstalled) {
  unique_hook hook(::SetWindowsHookExW(WH_CALLWNDPROC, &counting_hook, nullptr, ::GetCurrentThreadId()));
  ASSERT_TRUE(hook);
  HHOOK raw = hook.release();
  EXPECT_FALSE(hook);
  EXPECT_TRUE(::UnhookWindowsHookEx(raw));
}

TEST_F(Win32Owners, IconIsDestroyedWithItsOwner) {
  HICON raw = nullptr;
  {
    unique_icon icon(make_icon());
    ASSERT_TRUE(icon);
    raw = icon.get();
  }
  // DestroyIcon fails on an icon already destroyed.
  EXPECT_FALSE(::DestroyIcon(raw));

  unique_icon kept(make_icon());
  ASSERT_TRUE(kept);
  HICON released = kept.release();
  EXPECT_TRUE(::DestroyIcon(released));
}

TEST_F(Win32Owners, WindowDcIsReleasedNotDeleted) {
  HDC raw = nullptr;
  {
    // A null window gives the DC of the screen.
    unique_window_dc dc = get_dc(nullptr);
    ASSERT_TRUE(dc);
    raw = dc.get();
    EXPECT_EQ(::GetObjectType(raw), static_cast<DWORD>(OBJ_DC));
  }
  // Released: a second release finds nothing to give back. Not deleted: the cached DC lives on.
  EXPECT_EQ(::ReleaseDC(nullptr, raw), 0);
  EXPECT_EQ(::GetObjectType(raw), static_cast<DWORD>(OBJ_DC));

  unique_window_dc moved_from = get_dc(nullptr);
  ASSERT_TRUE(moved_from);
  unique_window_dc kept(std::move(moved_from));
  EXPECT_FALSE(moved_from);
  HDC released = kept.release();
  EXPECT_FALSE(kept);
  // ReleaseDC returns 1 only when the DC was still out, so release() did not give it back.
  EXPECT_EQ(::ReleaseDC(nullptr, released), 1) << "release() must leave the DC to the caller";
}

TEST(ScopeExit, RunsOnceAtTheEndOfTheScope) {
  int runs = 0;
  {
    auto guard = scope_exit([&] { ++runs; });
    EXPECT_EQ(runs, 0);
  }
  EXPECT_EQ(runs, 1);
}

TEST(ScopeExit, ReleaseKeepsItFromRunning) {
  int runs = 0;
  {
    auto guard = scope_exit([&] { ++runs; });
    guard.release();
  }
  EXPECT_EQ(runs, 0);
}

TEST(ScopeExit, ResetRunsItEarlyAndOnlyOnce) {
  int runs = 0;
  {
    auto guard = scope_exit([&] { ++runs; });
    guard.reset();
    EXPECT_EQ(runs, 1);
    // A second reset finds nothing left to run.
    guard.reset();
    EXPECT_EQ(runs, 1);
  }
  EXPECT_EQ(runs, 1);
}

TEST(ScopeExit, MovedFromDoesNotRunAgain) {
  int runs = 0;
  {
    auto first = scope_exit([&] { ++runs; });
    {
      auto second(std::move(first));
      EXPECT_EQ(runs, 0);
    }
    // The guard ran when `second` left its scope, not when `first` did.
    EXPECT_EQ(runs, 1);
  }
  EXPECT_EQ(runs, 1);
}

TEST(ScopeExit, RunsOnEveryPathOutIncludingAThrow) {
  std::vector<int> order;
  try {
    auto guard = scope_exit([&] { order.push_back(2); });
    order.push_back(1);
    // The guard runs during unwinding, before the handler, giving the order 1, 2, 3.
    throw 5;
  } catch (int) {
    order.push_back(3);
  }
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ResourceOwner, ReleaseHandsTheHandleOverAndMoveClosesOnce) {
  unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  unique_handle moved(std::move(event));
  EXPECT_FALSE(event);
  HANDLE raw = moved.release();
  EXPECT_FALSE(moved);
  EXPECT_TRUE(::CloseHandle(raw)) << "release() must leave the handle open";

  HANDLE closed = nullptr;
  {
    unique_handle owner(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    closed = owner.get();
  }
  DWORD flags = 0;
  EXPECT_FALSE(::GetHandleInformation(closed, &flags));
}

TEST(MutexLock, OwnsAndReleasesTheMutex) {
  unique_handle mutex(::CreateMutexW(nullptr, FALSE, nullptr));
  ASSERT_TRUE(mutex);
  // The wait is made on another thread because a mutex can be waited on again by the thread that
  // owns it, so a wait here would always succeed.
  auto taken_elsewhere = [&] {
    DWORD r = WAIT_FAILED;
    std::thread([&] {
      r = ::WaitForSingleObject(mutex.get(), 0);
      // An abandoned wait also owns the mutex, so it is released either way before the thread
      // ends.
      if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) ::ReleaseMutex(mutex.get());
    }).join();
    return r == WAIT_OBJECT_0;
  };
  {
    mutex_lock lock(mutex.get());
    EXPECT_TRUE(lock.owned());
    EXPECT_FALSE(taken_elsewhere()) << "the lock does not hold the mutex";
  }
  EXPECT_TRUE(taken_elsewhere()) << "the lock did not release the mutex";

  // A null handle gives a lock that owns nothing.
  mutex_lock none(nullptr);
  EXPECT_FALSE(none.owned());
}

}  // namespace
