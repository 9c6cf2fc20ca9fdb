// Real windows for the tests of window discovery and of the component: the browser's window
// classes, owned prompts and the Agent's window. Windows belong to the calling thread and are
// destroyed when their owner object goes.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32_raii.h"

namespace qvtest {

using platform::win32::unique_window;

// Registers a class with the default window procedure once per process.
inline void ensure_class(const wchar_t* name) {
  WNDCLASSW wc{};
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  if (::GetClassInfoW(instance, name, &wc)) return;
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = name;
  ::RegisterClassW(&wc);
}

inline unique_window make_window(const wchar_t* cls, DWORD style, HWND parent = nullptr, DWORD ex_style = 0,
                                 const wchar_t* title = L"") {
  ensure_class(cls);
  return unique_window(::CreateWindowExW(ex_style, cls, title, style, 0, 0, 200, 150, parent, nullptr,
                                         ::GetModuleHandleW(nullptr), nullptr));
}

// A browser window: "MozillaUIWindowClass" with a visible "MozillaContentWindowClass" child,
// which has a child of its own (the window that draws the page).
struct browser_window_t {
  unique_window top;
  HWND content = nullptr;
  HWND view = nullptr;

  explicit browser_window_t(bool content_visible = true) {
    top = make_window(L"MozillaUIWindowClass", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    content = make_window(L"MozillaContentWindowClass", WS_CHILD | (content_visible ? WS_VISIBLE : 0), top.get())
                  .release();
    view = make_window(L"MozillaWindowClass", WS_CHILD | WS_VISIBLE, content).release();
  }
};

// A prompt as the browser shows it: caption and modal frame, owned by `owner`.
inline unique_window make_prompt(HWND owner, bool modal_frame_ex_style = true) {
  unique_window prompt = make_window(L"MozillaDialogClass", WS_POPUP | WS_CAPTION | DS_MODALFRAME, owner,
                                     modal_frame_ex_style ? WS_EX_DLGMODALFRAME : 0);
  (void)make_window(L"MozillaWindowClass", WS_CHILD | WS_VISIBLE, prompt.get()).release();  // destroyed with its parent
  return prompt;
}

// The Agent's window, class and title "Corvantis Pro Agent". Tests that create it hold the
// agent_window lock: the name is machine-wide.
inline unique_window make_agent_window() {
  return make_window(L"Corvantis Pro Agent", WS_OVERLAPPED, nullptr, 0, L"Corvantis Pro Agent");
}

// Runs `inside` while a real modal dialog owned by `owner` is up (DialogBoxIndirect): the call
// is made from the dialog's own message loop, as the browser's calls are while a prompt shows.
template <class F>
INT_PTR with_modal_prompt(HWND owner, F&& inside) {
  struct alignas(4) {
    DLGTEMPLATE t;
    WORD menu, cls, title;
  } tpl{};
  tpl.t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  tpl.t.cx = 120;
  tpl.t.cy = 60;
  struct ctx_t {
    F* f;
    HWND dialog;
  } ctx{&inside, nullptr};
  // A dialog procedure is CALLBACK (stdcall): a lambda's plain function pointer would only
  // match it in the 64-bit build.
  struct dialog_t {
    static INT_PTR CALLBACK proc(HWND dialog, UINT msg, WPARAM, LPARAM lp) {
      if (msg == WM_INITDIALOG) {
        ::SetWindowLongPtrW(dialog, DWLP_USER, lp);
        ::PostMessageW(dialog, WM_APP, 0, 0);
        return TRUE;
      }
      if (msg == WM_APP) {
        auto* c = reinterpret_cast<ctx_t*>(::GetWindowLongPtrW(dialog, DWLP_USER));
        c->dialog = dialog;
        (*c->f)(dialog);
        ::EndDialog(dialog, 1);
        return TRUE;
      }
      return FALSE;
    }
  };
  return ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), &tpl.t, owner, &dialog_t::proc,
                                   reinterpret_cast<LPARAM>(&ctx));
}

}  // namespace qvtest
