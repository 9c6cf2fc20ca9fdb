// Owners for Win32 resources: every handle, view, key, module and GDI object in the project is
// held by one of these and released on every path.
#pragma once

#include <windows.h>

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
  T release() noexcept { return std::exchange(v_, Traits::invalid()); }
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
  bool owned() const noexcept { return owned_; }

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
