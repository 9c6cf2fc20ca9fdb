#include "agent/protocol/window_system_win32.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "agent/protocol/ffcomm.h"
#include "platform/foreign_window_win32.h"
#include "platform/module_win32.h"
#include "platform/win32_raii.h"
#include "tracecore/guard.h"
#include "tracecore/levels.h"
#include "tracecore/trace.h"

namespace ffagent_window {
namespace {

HWND as_window(window_handle_t handle) { return reinterpret_cast<HWND>(handle); }
window_handle_t as_handle(HWND window) { return reinterpret_cast<window_handle_t>(window); }

// The class is registered under this code's module, so that the DLL and a test program that
// links the code each get their own.
using platform::win32::this_module;

const registered_messages_t& registered_messages() {
  static const registered_messages_t numbers = [] {
    registered_messages_t m;
    std::uint32_t* slots[] = {&m.agent_request, &m.action_request, &m.hook_ffwm,     &m.menu_command,
                              &m.menu_request,  &m.ffmemblock,     &m.agent_manifest, &m.spawn_flm,
                              &m.spawn_dashboard, &m.spawn_help,   &m.has_fingers,   &m.fillin_reply,
                              &m.checklogon_reply, &m.gavatar_activation};
    static_assert(std::size(kRegisteredMessageNames) == std::size(slots));
    for (std::size_t i = 0; i < std::size(slots); ++i) *slots[i] = ::RegisterWindowMessageW(kRegisteredMessageNames[i]);
    return m;
  }();
  return numbers;
}

// The properties the Agent's hook fills are read by atom, as it writes them; the atoms are
// added once per process and stay for its lifetime.
const wchar_t* property_key(const wchar_t* name) {
  static const ATOM atoms[] = {::GlobalAddAtomW(kForwardedProperties[0]), ::GlobalAddAtomW(kForwardedProperties[1]),
                               ::GlobalAddAtomW(kForwardedProperties[2]), ::GlobalAddAtomW(kForwardedProperties[3])};
  for (std::size_t i = 0; i < std::size(atoms); ++i) {
    if (atoms[i] != 0 && std::wcscmp(name, kForwardedProperties[i]) == 0) return MAKEINTATOM(atoms[i]);
  }
  return name;
}

constexpr tracecore::status_t kAccessDenied = 0x80070005u;

// The creation and destruction this thread runs: WM_CREATE and WM_DESTROY are believed only
// inside them. Anyone can post WM_DESTROY (it would detach the object and leak the window), or
// send WM_CREATE with a creation record of its own (it would replace the object by a pointer of
// its choosing).
thread_local ffcomm_t* t_creating = nullptr;
thread_local HWND t_destroying = nullptr;

bool is_message_window(HWND window) {
  wchar_t name[64] = {};
  return window && ::GetClassNameW(window, name, static_cast<int>(std::size(name))) &&
         std::wcscmp(name, kMessageWindowClass) == 0 &&
         reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(window, GWLP_HINSTANCE)) == this_module();
}

// A posted "WM_QV_HOOK_FFWM" looks, to the window procedure, like one sent on this thread (the
// system tells only sends from other threads apart). Posted messages are taken off the queue
// through GetMessage or PeekMessage, so a hook there drops those that carry a record pointer
// for the message windows of this module before they are dispatched. One hook per thread, for
// as long as the thread has a message window.
class posted_record_filter_t {
 public:
  static void acquire() {
    std::lock_guard hold(lock());
    entry_t& e = threads()[::GetCurrentThreadId()];
    if (e.users++ == 0) e.hook.reset(::SetWindowsHookExW(WH_GETMESSAGE, &hook_procedure, nullptr, ::GetCurrentThreadId()));
  }
  static void release() {
    std::lock_guard hold(lock());
    auto it = threads().find(::GetCurrentThreadId());
    if (it != threads().end() && --it->second.users == 0) threads().erase(it);
  }

 private:
  struct entry_t {
    platform::win32::unique_hook hook;
    int users = 0;
  };
  static std::mutex& lock() {
    static std::mutex m;
    return m;
  }
  static std::map<DWORD, entry_t>& threads() {
    static std::map<DWORD, entry_t> t;
    return t;
  }
  static LRESULT CALLBACK hook_procedure(int code, WPARAM removing, LPARAM lparam) {
    auto* msg = reinterpret_cast<MSG*>(lparam);
    if (code == HC_ACTION && removing == PM_REMOVE && msg && msg->lParam != 0 &&
        msg->message == registered_messages().hook_ffwm && is_message_window(msg->hwnd)) {
      QV_TRACE_ERROR("WM_QV_HOOK_FFWM: record from another thread or process refused (posted)", kAccessDenied);
      msg->message = WM_NULL;
    }
    return ::CallNextHookEx(nullptr, code, removing, lparam);
  }
};

// Whatever escapes the object is traced here: a window procedure must not let it through.
LRESULT guarded_call(ffcomm_t& object, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    return object.window_procedure(message, wparam, lparam);
  } catch (const tracecore::com_error& e) {
    if (tracecore::status_failed(e.status())) {
      QV_TRACE_ERROR("--2-- ff::wndproc", e.status());
    } else {
      QV_TRACE("--2-- ff::wndproc 0x%08X", unsigned(e.status()));
    }
  } catch (const std::exception& e) {
    std::string text = std::string("--1-- ff::wndproc: ") + e.what();
    QV_TRACE_ERROR(text.c_str(), tracecore::status_failure);
  } catch (...) {
    QV_TRACE_ERROR("--3-- ff::wndproc", tracecore::status_failure);
  }
  return 0;
}

LRESULT CALLBACK class_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CREATE) {
    // The object is the one whose creation this thread runs; the creation record is not read.
    ffcomm_t* object = t_creating;
    if (!object || ::GetPropW(window, kThisProperty)) {
      QV_TRACE_ERROR("WM_CREATE refused: not the component's own creation", kAccessDenied);
      return object ? 0 : -1;
    }
    t_creating = nullptr;
    if (!::SetPropW(window, kThisProperty, object)) {
      QV_TRACE_ERROR("cannot subclass fbv", tracecore::status_from_last_error(::GetLastError()));
    }
    object->attach_window(as_handle(window));
    QV_TRACE(QV_LEVEL(02) "WM_CREATE, this=%p", static_cast<void*>(object));
    return guarded_call(*object, message, wparam, lparam);
  }
  auto* object = static_cast<ffcomm_t*>(::GetPropW(window, kThisProperty));
  if (message == WM_DESTROY) {
    if (window != t_destroying) {
      QV_TRACE_ERROR("WM_DESTROY refused: not the component's own destruction", kAccessDenied);
      return 0;
    }
    if (object) {
      guarded_call(*object, message, wparam, lparam);
      object->detach_window();
      ::RemovePropW(window, kThisProperty);
    } else {
      QV_TRACE_ERROR("was not fbv", tracecore::status_failure);
    }
    ::DefWindowProcW(window, message, wparam, lparam);
    QV_TRACE(QV_LEVEL(02) "WM_DESTROY, this=%p", static_cast<void*>(object));
    return 0;
  }
  if (!object) return ::DefWindowProcW(window, message, wparam, lparam);
  // The object's procedure holds what it runs on (the component that owns it) for every message
  // it acts on: what the handlers run may end this window and the component.
  return guarded_call(*object, message, wparam, lparam);
}

class win32_window_system_t final : public window_system_t {
 public:
  const registered_messages_t& messages() override { return registered_messages(); }

  bool is_window(window_handle_t window) override { return window != 0 && ::IsWindow(as_window(window)); }

  window_handle_t top_level_ancestor(window_handle_t window) override {
    HWND w = as_window(window);
    while (w && ::IsWindow(w) && (::GetWindowLongPtrW(w, GWL_STYLE) & WS_CHILD)) {
      HWND parent = ::GetParent(w);
      if (!parent) break;
      w = parent;
    }
    return as_handle(w);
  }

  std::string describe(window_handle_t window) override {
    wchar_t cls[128] = L"";
    if (window != 0) ::GetClassNameW(as_window(window), cls, int(std::size(cls)));
    char text[200];
    std::snprintf(text, sizeof text, "[%p] class \"%ls\"", reinterpret_cast<void*>(window), cls);
    return text;
  }

  std::uint32_t last_error() override { return ::GetLastError(); }

  bool register_class() override {
    HINSTANCE module = this_module();
    WNDCLASSW existing{};
    if (::GetClassInfoW(module, kMessageWindowClass, &existing)) return true;
    WNDCLASSW wc{};
    wc.lpfnWndProc = &class_procedure;
    wc.hInstance = module;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kMessageWindowClass;
    return ::RegisterClassW(&wc) != 0;
  }

  window_handle_t create_message_window(ffcomm_t& owner) override {
    ffcomm_t* const outer = std::exchange(t_creating, &owner);
    HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, kMessageWindowClass, nullptr, WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, this_module(), &owner);
    t_creating = outer;
    if (window) posted_record_filter_t::acquire();
    return as_handle(window);
  }

  void destroy_window(window_handle_t window) override {
    HWND const outer = std::exchange(t_destroying, as_window(window));
    if (::DestroyWindow(as_window(window))) posted_record_filter_t::release();
    t_destroying = outer;
  }

  bool set_property(window_handle_t window, const wchar_t* name, std::uintptr_t value) override {
    return ::SetPropW(as_window(window), property_key(name), reinterpret_cast<HANDLE>(value)) != 0;
  }
  std::uintptr_t get_property(window_handle_t window, const wchar_t* name) override {
    return reinterpret_cast<std::uintptr_t>(::GetPropW(as_window(window), property_key(name)));
  }
  void remove_property(window_handle_t window, const wchar_t* name) override {
    ::RemovePropW(as_window(window), property_key(name));
  }

  std::optional<std::intptr_t> send_to_other_program(window_handle_t window, std::uint32_t message,
                                                     std::uintptr_t wparam, std::intptr_t lparam) override {
    return platform::win32::send_to_foreign_window(as_window(window), message, wparam, lparam);
  }
  bool post_message(window_handle_t window, std::uint32_t message, std::uintptr_t wparam,
                    std::intptr_t lparam) override {
    return ::PostMessageW(as_window(window), message, wparam, lparam) != 0;
  }
  bool sent_from_this_thread() override { return ::InSendMessageEx(nullptr) == ISMEX_NOSEND; }
  window_handle_t active_window() override { return as_handle(::GetActiveWindow()); }
  bool owned_by_this_process(window_handle_t window) override {
    DWORD process = 0;
    return ::GetWindowThreadProcessId(as_window(window), &process) != 0 && process == ::GetCurrentProcessId();
  }
  std::intptr_t default_procedure(window_handle_t window, std::uint32_t message, std::uintptr_t wparam,
                                  std::intptr_t lparam) override {
    return ::DefWindowProcW(as_window(window), message, wparam, lparam);
  }
};

}  // namespace

std::shared_ptr<window_system_t> make_win32_window_system() { return std::make_shared<win32_window_system_t>(); }

}  // namespace ffagent_window
