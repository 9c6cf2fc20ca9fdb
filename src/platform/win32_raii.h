// Owners for Win32 resources: every handle, view, key, module, GDI object, hook, timer and icon
// in the project is held by one of these and released on every path; scope_exit covers the
// one-off clean-up that has no handle of its own.
#pragma once

#include <windows.h>

#include <type_traits>
#include <utility>

namespace platform::win32 {

// Traits: type, the value meaning "none" and how to release.
template <class T, class Closer>
struct null_traits {
  using type = T;
  static T invalid() noexcept { return nullptr; }
  static void close(T v) noexcept { Closer{}(v); }
};

template <class Traits>
class unique_resource {
  using T = typename Traits::type;

 public:
  unique_resource() noexcept = default;
  explicit unique_resource(T v) noexcept : v_(v) {}
  ~unique_resource() { reset(); }
  unique_resource(unique_resource&& o) noexcept : v_(std::exchange(o.v_, Traits::invalid())) {}
  unique_resource& operator=(unique_resource&& o) noexcept {
    if (this != &o) reset(std::exchange(o.v_, Traits::invalid()));
    return *this;
  }
  unique_resource(const unique_resource&) = delete;
  unique_resource& operator=(const unique_resource&) = delete;

  T get() const noexcept { return v_; }
  explicit operator bool() const noexcept { return v_ != Traits::invalid(); }
  // Gives up ownership: the caller now releases what this returns.
  [[nodiscard]] T release() noexcept { return std::exchange(v_, Traits::invalid()); }
  void reset(T v = Traits::invalid()) noexcept {
    if (v_ != Traits::invalid()) Traits::close(v_);
    v_ = v;
  }
  // For APIs that return the resource through an out parameter.
  T* put() noexcept {
    reset();
    return &v_;
  }

 private:
  T v_ = Traits::invalid();
};

struct handle_closer { void operator()(HANDLE h) const noexcept { ::CloseHandle(h); } };
struct view_closer { void operator()(void* p) const noexcept { ::UnmapViewOfFile(p); } };
struct key_closer { void operator()(HKEY k) const noexcept { ::RegCloseKey(k); } };
struct module_closer { void operator()(HMODULE m) const noexcept { ::FreeLibrary(m); } };
struct gdi_closer { void operator()(HGDIOBJ o) const noexcept { ::DeleteObject(o); } };
struct dc_closer { void operator()(HDC d) const noexcept { ::DeleteDC(d); } };
struct menu_closer { void operator()(HMENU m) const noexcept { ::DestroyMenu(m); } };
struct window_closer { void operator()(HWND w) const noexcept { ::DestroyWindow(w); } };
struct local_closer { void operator()(HLOCAL p) const noexcept { ::LocalFree(p); } };
struct hook_closer { void operator()(HHOOK h) const noexcept { ::UnhookWindowsHookEx(h); } };
struct icon_closer { void operator()(HICON i) const noexcept { ::DestroyIcon(i); } };

struct file_traits {
  using type = HANDLE;
  static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(HANDLE h) noexcept { ::CloseHandle(h); }
};

struct find_traits {
  using type = HANDLE;
  static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(HANDLE h) noexcept { ::FindClose(h); }
};

// Kernel objects that use NULL for "none" (events, mutexes, mappings, threads, processes).
using unique_handle = unique_resource<null_traits<HANDLE, handle_closer>>;
// File handles use INVALID_HANDLE_VALUE for "none".
using unique_file = unique_resource<file_traits>;
// Directory searches (FindFirstFileW) use INVALID_HANDLE_VALUE and FindClose.
using unique_find = unique_resource<find_traits>;
using unique_view = unique_resource<null_traits<void*, view_closer>>;
using unique_hkey = unique_resource<null_traits<HKEY, key_closer>>;
using unique_module = unique_resource<null_traits<HMODULE, module_closer>>;
using unique_gdi = unique_resource<null_traits<HGDIOBJ, gdi_closer>>;
using unique_dc = unique_resource<null_traits<HDC, dc_closer>>;
using unique_menu = unique_resource<null_traits<HMENU, menu_closer>>;
using unique_window = unique_resource<null_traits<HWND, window_closer>>;
using unique_local = unique_resource<null_traits<HLOCAL, local_closer>>;
// SetWindowsHookExW; unhooked with UnhookWindowsHookEx.
using unique_hook = unique_resource<null_traits<HHOOK, hook_closer>>;
// Icons made or loaded as non-shared copies (CreateIconIndirect, CopyIcon, LoadImageW without
// LR_SHARED); destroyed with DestroyIcon.
using unique_icon = unique_resource<null_traits<HICON, icon_closer>>;

// A device context obtained with GetDC/GetWindowDC: it belongs to the window's DC cache and is
// given back with ReleaseDC(window, dc), never deleted (that is unique_dc, for CreateDC and
// CreateCompatibleDC).
class unique_window_dc {
 public:
  unique_window_dc() noexcept = default;
  // Takes ownership of `dc`, obtained for `window` (nullptr: the screen).
  unique_window_dc(HWND window, HDC dc) noexcept : window_(window), dc_(dc) {}
  ~unique_window_dc() { reset(); }
  unique_window_dc(unique_window_dc&& o) noexcept
      : window_(std::exchange(o.window_, nullptr)), dc_(std::exchange(o.dc_, nullptr)) {}
  unique_window_dc& operator=(unique_window_dc&& o) noexcept {
    if (this != &o) {
      reset();
      window_ = std::exchange(o.window_, nullptr);
      dc_ = std::exchange(o.dc_, nullptr);
    }
    return *this;
  }
  unique_window_dc(const unique_window_dc&) = delete;
  unique_window_dc& operator=(const unique_window_dc&) = delete;

  HDC get() const noexcept { return dc_; }
  HWND window() const noexcept { return window_; }
  explicit operator bool() const noexcept { return dc_ != nullptr; }
  // Gives up ownership: the caller now calls ReleaseDC(window(), dc).
  [[nodiscard]] HDC release() noexcept {
    window_ = nullptr;
    return std::exchange(dc_, nullptr);
  }
  void reset() noexcept {
    if (dc_) ::ReleaseDC(window_, dc_);
    window_ = nullptr;
    dc_ = nullptr;
  }

 private:
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
};

// A timer set with SetTimer: killed with KillTimer(window, id). For a window's timer the id is
// the one the caller chose; for a thread timer (window nullptr) it is the one SetTimer returned.
class unique_timer {
 public:
  unique_timer() noexcept = default;
  unique_timer(HWND window, UINT_PTR id) noexcept : window_(window), id_(id) {}
  ~unique_timer() { reset(); }
  unique_timer(unique_timer&& o) noexcept
      : window_(std::exchange(o.window_, nullptr)), id_(std::exchange(o.id_, 0)) {}
  unique_timer& operator=(unique_timer&& o) noexcept {
    if (this != &o) {
      reset();
      window_ = std::exchange(o.window_, nullptr);
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  unique_timer(const unique_timer&) = delete;
  unique_timer& operator=(const unique_timer&) = delete;

  UINT_PTR id() const noexcept { return id_; }
  HWND window() const noexcept { return window_; }
  explicit operator bool() const noexcept { return id_ != 0; }
  // Gives up ownership: the caller now calls KillTimer(window(), id).
  [[nodiscard]] UINT_PTR release() noexcept {
    window_ = nullptr;
    return std::exchange(id_, 0);
  }
  void reset() noexcept {
    if (id_) ::KillTimer(window_, id_);
    window_ = nullptr;
    id_ = 0;
  }

 private:
  HWND window_ = nullptr;
  UINT_PTR id_ = 0;
};

// GetDC(window) held by its owner; empty when GetDC fails.
[[nodiscard]] inline unique_window_dc get_dc(HWND window) noexcept { return {window, ::GetDC(window)}; }

// SetTimer(window, id, elapse_ms, proc) held by its owner; empty when SetTimer fails.
[[nodiscard]] inline unique_timer set_timer(HWND window, UINT_PTR id, UINT elapse_ms,
                                            TIMERPROC proc = nullptr) noexcept {
  UINT_PTR made = ::SetTimer(window, id, elapse_ms, proc);
  if (made == 0) return {};
  return {window, window ? id : made};
}

// Runs a function at the end of the scope unless release() was called first; reset() runs it
// early (once). The function must not throw: it runs from a destructor.
//
//   auto restore = platform::win32::scope_exit([&] { ::SetWindowLongPtrW(w, GWLP_WNDPROC, old); });
//   ...
//   restore.release();  // keep the change
template <class F>
class [[nodiscard]] scope_exit_t {
 public:
  explicit scope_exit_t(F f) noexcept(std::is_nothrow_move_constructible_v<F>) : f_(std::move(f)) {}
  scope_exit_t(scope_exit_t&& o) noexcept(std::is_nothrow_move_constructible_v<F>)
      : f_(std::move(o.f_)), armed_(std::exchange(o.armed_, false)) {}
  scope_exit_t(const scope_exit_t&) = delete;
  scope_exit_t& operator=(const scope_exit_t&) = delete;
  scope_exit_t& operator=(scope_exit_t&&) = delete;
  ~scope_exit_t() { reset(); }

  // The function will not run.
  void release() noexcept { armed_ = false; }
  // Runs the function now unless it has run or been released.
  void reset() noexcept {
    if (std::exchange(armed_, false)) f_();
  }

 private:
  F f_;
  bool armed_ = true;
};

template <class F>
[[nodiscard]] scope_exit_t<std::decay_t<F>> scope_exit(F&& f) noexcept(
    std::is_nothrow_constructible_v<std::decay_t<F>, F&&>) {
  return scope_exit_t<std::decay_t<F>>(std::forward<F>(f));
}

// Holds a mutex acquired with WaitForSingleObject and releases it on scope exit.
class mutex_lock {
 public:
  explicit mutex_lock(HANDLE m, DWORD timeout = INFINITE) noexcept : m_(m) {
    DWORD r = m_ ? ::WaitForSingleObject(m_, timeout) : WAIT_FAILED;
    owned_ = (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED);
  }
  ~mutex_lock() {
    if (owned_) ::ReleaseMutex(m_);
  }
  mutex_lock(const mutex_lock&) = delete;
  mutex_lock& operator=(const mutex_lock&) = delete;
  // Whether the wait acquired the mutex (also when it was abandoned by its last owner).
  [[nodiscard]] bool owned() const noexcept { return owned_; }

 private:
  HANDLE m_;
  bool owned_ = false;
};

// A CRITICAL_SECTION with scoped locking.
class critical_section {
 public:
  critical_section() noexcept { ::InitializeCriticalSection(&cs_); }
  ~critical_section() { ::DeleteCriticalSection(&cs_); }
  critical_section(const critical_section&) = delete;
  critical_section& operator=(const critical_section&) = delete;
  void lock() noexcept { ::EnterCriticalSection(&cs_); }
  void unlock() noexcept { ::LeaveCriticalSection(&cs_); }

 private:
  CRITICAL_SECTION cs_;
};

}  // namespace platform::win32
