#include "agent/protocol/window_system_win32.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <exception>
#include <string>

#include "agent/protocol/ffcomm.h"
#include "platform/module_win32.h"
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
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* object = static_cast<ffcomm_t*>(create->lpCreateParams);
    if (!object) return -1;
    if (!::SetPropW(window, kThisProperty, object)) {
      QV_TRACE_ERROR("cannot subclass fbv", tracecore::status_from_last_error(::GetLastError()));
    }
    object->attach_window(as_handle(window));
    QV_TRACE(QV_LEVEL(02) "WM_CREATE, this=%p", static_cast<void*>(object));
    return guarded_call(*object, message, wparam, lparam);
  }
  auto* object = static_cast<ffcomm_t*>(::GetPropW(window, kThisProperty));
  if (message == WM_DESTROY) {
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
    HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, kMessageWindowClass, nullptr, WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, this_module(), &owner);
    return as_handle(window);
  }

  void destroy_window(window_handle_t window) override { ::DestroyWindow(as_window(window)); }

  bool set_property(window_handle_t window, const wchar_t* name, std::uintptr_t value) override {
    return ::SetPropW(as_window(window), property_key(name), reinterpret_cast<HANDLE>(value)) != 0;
  }
  std::uintptr_t get_property(window_handle_t window, const wchar_t* name) override {
    return reinterpret_cast<std::uintptr_t>(::GetPropW(as_window(window), property_key(name)));
  }
  void remove_property(window_handle_t window, const wchar_t* name) override {
    ::RemovePropW(as_window(window), property_key(name));
  }

  std::intptr_t send_message(window_handle_t window, std::uint32_t message, std::uintptr_t wparam,
                             std::intptr_t lparam) override {
    return ::SendMessageW(as_window(window), message, wparam, lparam);
  }
  std::intptr_t default_procedure(window_handle_t window, std::uint32_t message, std::uintptr_t wparam,
                                  std::intptr_t lparam) override {
    return ::DefWindowProcW(as_window(window), message, wparam, lparam);
  }
};

}  // namespace

std::shared_ptr<window_system_t> make_win32_window_system() { return std::make_shared<win32_window_system_t>(); }

}  // namespace ffagent_window
