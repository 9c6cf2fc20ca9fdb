/*
 * Implements the Win32 side of the icon: icon_window_t owns a layered popup, draws one frame of
 * the strip bitmap into it, and is the icon_effects_t that its icon_logic_t drives. Window
 * messages enter at static_proc, which binds the HWND to its object through a window property set
 * during WM_CREATE and accepts WM_CREATE and WM_DESTROY only while create() or destroy() on this
 * thread is running. proc turns mouse and timer messages into logic calls, and the logic calls
 * back into start_timer, draw, the balloon and open_menu. The menu is shaped from a state word
 * asked of the agent's message window, and the chosen item runs through the host directly.
 */
#include "feedback/icon_window_win32.h"

#include <windowsx.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "feedback/branding_resources_win32.h"
#include "feedback/feedback_messages_win32.h"
#include "platform/module_win32.h"
#include "tracecore/guard.h"
#include "tracecore/levels.h"
#include "tracecore/trace.h"

namespace feedback {
namespace {

using platform::win32::unique_dc;
using platform::win32::unique_gdi;

constexpr wchar_t kClassName[] = L"QV_LocalAvatarClass";
constexpr wchar_t kTitle[] = L"QV_LocalAvatar";
// Name of the property under which static_proc stores the icon_window_t pointer on its window; it
// is removed again during WM_DESTROY.
constexpr wchar_t kThisProperty[] = L"QVMAX_This";
constexpr std::uint32_t kAccessDenied = 0x80070005u;

using platform::win32::this_module;

// The creation and destruction of an icon window this thread runs: WM_CREATE and WM_DESTROY
// are believed only inside them, whoever else sends or posts them.
thread_local icon_window_t* t_creating = nullptr;
// Set by destroy() to the window it is destroying and restored afterwards, so a destruction nested
// inside another keeps the outer value.
thread_local HWND t_destroying = nullptr;

// A GDI object selected into a DC for the scope; the DC's previous object comes back before
// either is deleted.
class selection_t {
 public:
  // Keeps what SelectObject returned so the destructor can put it back; a null or HGDI_ERROR
  // result is never restored.
  selection_t(HDC dc, HGDIOBJ object) noexcept : dc_(dc), old_(::SelectObject(dc, object)) {}
  ~selection_t() {
    if (old_ && old_ != HGDI_ERROR) ::SelectObject(dc_, old_);
  }
  selection_t(const selection_t&) = delete;
  selection_t& operator=(const selection_t&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Compares only the first prefix.size() characters, so a class name that merely begins with the
// prefix matches.
bool starts_with(const std::wstring& text, std::wstring_view prefix) {
  return text.size() >= prefix.size() && std::wstring_view(text).substr(0, prefix.size()) == prefix;
}

// GetClassNameW returns 0 on failure, which yields an empty string; longer names come back cut to
// 255 characters.
std::wstring class_of(HWND window) {
  wchar_t name[256] = {};
  const int n = ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return std::wstring(name, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace

// The system double-click time is read once, here; a later change of that setting does not reach
// this icon's logic.
icon_window_t::icon_window_t(icon_host_t& host, HBITMAP strip, strip_layout_t layout, icon_window_config_t config)
    : host_(host),
      strip_(strip),
      layout_(layout),
      config_(std::move(config)),
      logic_(*this, ::GetDoubleClickTime(), config_.show_complex_feedback) {}

icon_window_t::~icon_window_t() { destroy(); }

bool icon_window_t::create() {
  QV_SCOPE("fficon::createwindow");
  const HINSTANCE module = this_module();
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  // The class is registered once per module; when it already exists, that registration is reused
  // as it is.
  if (!::GetClassInfoExW(module, kClassName, &existing)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Double-clicks are the icon's second command, so the class asks for them.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &icon_window_t::static_proc;
    wc.hInstance = module;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    if (!::RegisterClassExW(&wc)) {
      tracecore::error_lasterror("cannot regclass");
      return false;
    }
  }
  // t_creating is set before CreateWindowExW and restored right after, so the WM_CREATE sent
  // during the call finds this object; the previous value is kept for a creation nested inside.
  icon_window_t* const outer = std::exchange(t_creating, this);
  window_.reset(::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_LAYERED, kClassName, kTitle, WS_POPUP, 0, 0, 0, 0,
                                  nullptr, nullptr, module, this));
  t_creating = outer;
  if (!window_) {
    const DWORD error = ::GetLastError();
    char text[80];
    std::snprintf(text, sizeof text, "cannot create icon for [0x%p]", static_cast<void*>(host_.target_window()));
    QV_TRACE_ERROR(text, tracecore::status_from_last_error(error));
    return false;
  }
  // The balloon takes the window as owner, so it is made only once the window exists;
  // show_balloon_text reports an error while it is missing.
  balloon_ = std::make_unique<balloon_t>(window_.get());
  draw();
  return true;
}

void icon_window_t::destroy() {
  // With neither a window nor a timer there is nothing to do, so the second call from the
  // destructor returns here.
  if (!window_ && timers_.empty()) return;
  timers_.clear();
  if (balloon_) balloon_->hide();
  balloon_.reset();
  // t_destroying names the window while window_.reset() destroys it, which is what lets
  // static_proc accept that WM_DESTROY.
  HWND const outer = std::exchange(t_destroying, window_.get());
  window_.reset();
  t_destroying = outer;
}

bool icon_window_t::in_command_area(POINT p) const {
  return command_area(layout_.frame_width, layout_.frame_height).contains({p.x, p.y});
}

void icon_window_t::draw() {
  if (!window_ || !strip_ || layout_.count == 0) return;
  const int index = frame_index(logic_.drawing_state());
  int x = 0, y = 0;
  // An index outside the strip sets drawn_frame_ to -1 so callers can see that nothing was drawn.
  if (!frame_origin(layout_, index, x, y)) {
    drawn_frame_ = -1;
    return;
  }
  const int w = layout_.frame_width, h = layout_.frame_height;
  platform::win32::unique_window_dc screen = platform::win32::get_dc(nullptr);
  if (!screen) return;
  unique_dc strip_dc(::CreateCompatibleDC(screen.get()));
  unique_dc frame_dc(::CreateCompatibleDC(screen.get()));
  if (!strip_dc || !frame_dc) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  // A negative height makes the DIB top-down, so row 0 is the top of the frame.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  unique_gdi frame(::CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!frame) return;
  {
    // Both selections end at the close of this scope, before frame and the two DCs are destroyed.
    selection_t strip_in(strip_dc.get(), strip_);
    selection_t frame_in(frame_dc.get(), frame.get());
    ::SetStretchBltMode(frame_dc.get(), COLORONCOLOR);
    ::StretchBlt(frame_dc.get(), 0, 0, w, h, strip_dc.get(), x, y, w, h, SRCCOPY);
    ::GdiFlush();
    // The host's rectangle supplies only the top-left corner; the size is always one frame.
    const RECT place = host_.icon_place();
    POINT at{place.left, place.top};
    SIZE size{w, h};
    POINT source{0, 0};
    // Constant alpha 255 together with AC_SRC_ALPHA leaves the bitmap's own alpha channel as the
    // only transparency.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    if (!::UpdateLayeredWindow(window_.get(), screen.get(), &at, &size, frame_dc.get(), &source, 0, &blend,
                               ULW_ALPHA)) {
      tracecore::error_lasterror("UpdateLayeredWindow");
      return;
    }
  }
  // Reached only after a successful update; the early returns for a missing DC or bitmap keep the
  // previous value.
  drawn_frame_ = index;
}

bool icon_window_t::show_balloon_text(const std::wstring& text) {
  if (!balloon_) {
    QV_SCOPE("balloons::show");
    QV_TRACE_ERROR("empty owner", 0x80004005u);
    return false;
  }
  // The balloon points at the frame's centre in client coordinates, e.g. (16,16) for a 32×32
  // frame.
  const POINT anchor{layout_.frame_width / 2, layout_.frame_height / 2};
  return balloon_->show(text, anchor);
}

void icon_window_t::start_timer(unsigned id, unsigned period_ms) {
  if (!window_) return;
  // SetTimer with the id of a running timer restarts it; the owner keeps the one record.
  platform::win32::unique_timer timer = platform::win32::set_timer(window_.get(), id, period_ms);
  // A failed SetTimer leaves any existing record of that id untouched.
  if (!timer) return;
  auto it = timers_.find(id);
  if (it != timers_.end()) {
    (void)it->second.release();  // the same system timer, now restarted
    it->second = std::move(timer);
  } else {
    timers_.emplace(id, std::move(timer));
  }
}

// Dropping the record is the whole stop; an id without a record is ignored.
void icon_window_t::stop_timer(unsigned id) { timers_.erase(id); }

void icon_window_t::show_balloon(unsigned string_id) {
  show_balloon_text(load_text(config_.resources, string_id));
}

void icon_window_t::hide_balloon() {
  if (balloon_) balloon_->hide();
}

HWND icon_window_t::find_message_window() {
  // An icon with a message window of its own asks that one alone: another browser window's on
  // the same thread would answer for another page.
  if (HWND own = host_.own_message_window()) return ::IsWindow(own) ? own : nullptr;
  // Without an own message window, message-only windows on the browser window's thread are
  // searched; the first whose class begins with QV_LocalAgent wins.
  HWND target = host_.target_window();
  if (!target || !::IsWindow(target)) return nullptr;
  const DWORD thread = ::GetWindowThreadProcessId(target, nullptr);
  for (HWND w = ::FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
       w = ::FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr)) {
    if (::GetWindowThreadProcessId(w, nullptr) == thread && starts_with(class_of(w), L"QV_LocalAgent")) return w;
  }
  return nullptr;
}

// The same search as find_message_window, but it traces which case failed: the browser window is
// gone, or it lives and no message window was found.
HWND icon_window_t::command_window() {
  if (HWND found = find_message_window()) return found;
  HWND target = host_.target_window();
  if (!target || !::IsWindow(target)) {
    QV_TRACE_ERROR("COMWNDBADHFOR", 0x80004005u);
  } else {
    QV_TRACE_ERROR("NOCOMWINFORMENU", 0x80004005u);
  }
  return nullptr;
}

void icon_window_t::track_leave(bool on) {
  if (!window_) return;
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof track;
  // Cancelling needs TME_LEAVE together with TME_CANCEL; the logic's hovering flag mirrors the
  // request so proc asks again only after a cancel.
  track.dwFlags = on ? TME_LEAVE : (TME_LEAVE | TME_CANCEL);
  track.hwndTrack = window_.get();
  ::TrackMouseEvent(&track);
  logic_.set_hovering(on);
}

void icon_window_t::open_menu(point_t at) {
  if (!window_) return;
  POINT screen{at.x, at.y};
  ::MapWindowPoints(window_.get(), nullptr, &screen, 1);
  // Nothing opens outside the command area, or while this icon's menu is already tracking;
  // menu_open_ keeps a nested call out during the modal loop.
  if (!in_command_area({at.x, at.y}) || menu_open_) return;
  HWND commands = command_window();
  if (!commands) return;
  HWND target = host_.target_window();
  // Leave tracking is cancelled before the modal menu takes the mouse.
  track_leave(false);
  menu_open_ = true;
  // The message window answers a state word for the browser window; build_icon_menu shapes the
  // template from it with the domain and the extra items.
  const auto word = static_cast<std::uint32_t>(
      ::SendMessageW(commands, menu_request_message(), reinterpret_cast<WPARAM>(target), request_menu_state));
  UINT chosen = 0;
  {
    platform::win32::unique_menu menu = build_icon_menu(config_.resources, word, domain_, extra_items_);
    if (menu) {
      HMENU popup = ::GetSubMenu(menu.get(), 0);
      // A configured tracker replaces TrackPopupMenu; with TPM_RETURNCMD the result is the chosen
      // id, or 0 for a dismissed menu, which command_for_item maps to no command.
      chosen = config_.track_menu
                   ? config_.track_menu(popup, screen, window_.get())
                   : static_cast<UINT>(::TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y,
                                                        0, window_.get(), nullptr));
    }
  }
  menu_open_ = false;
  // Run here, by the icon itself: a posted command would carry no sender, and anyone could post
  // the same message.
  if (auto command = command_for_item(chosen)) host_.run_command(*command);
  // Redraws so the frame shows the state after the menu closed.
  draw();
}

// The logic's double-click command also runs through the host directly instead of being posted.
void icon_window_t::post_command(int command) { host_.run_command(command); }

void icon_window_t::ask_page_trained() {
  // Only an active icon asks; without a message window the trained flag keeps its value, and any
  // nonzero reply counts as trained.
  if (!logic_.active()) return;
  HWND commands = find_message_window();
  if (!commands) return;
  const LRESULT trained = ::SendMessageW(commands, menu_request_message(),
                                         reinterpret_cast<WPARAM>(host_.target_window()), request_page_trained);
  logic_.set_trained(trained != 0);
}

LRESULT CALLBACK icon_window_t::static_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  // The whole dispatch runs inside tracecore::guarded; when that reports failure the message
  // returns 0, whatever result held.
  const bool ok = tracecore::guarded([&] {
    if (message == WM_CREATE) {
      // The window is the one whose creation this thread runs; the creation record is not read.
      icon_window_t* created = t_creating;
      // A WM_CREATE outside create(), or for a window already carrying the property, is refused:
      // -1 aborts the creation when nothing is being created, 0 lets it go on unbound.
      if (!created || ::GetPropW(window, kThisProperty)) {
        QV_TRACE_ERROR("WM_CREATE refused: not the component's own creation", kAccessDenied);
        result = created ? 0 : -1;
        return;
      }
      // Cleared at once so a second WM_CREATE during the same creation cannot bind to this object
      // again.
      t_creating = nullptr;
      if (!::SetPropW(window, kThisProperty, created)) {
        tracecore::error_lasterror("cannot subclass fbv");
      } else {
        // hwnd_ gives proc the window before CreateWindowExW has returned and window_ is set.
        created->hwnd_ = window;
      }
    }
    auto* self = static_cast<icon_window_t*>(::GetPropW(window, kThisProperty));
    // A WM_DESTROY not issued by destroy() for this window returns 0 and reaches neither the
    // object nor DefWindowProc.
    if (message == WM_DESTROY && window != t_destroying) {
      QV_TRACE_ERROR("WM_DESTROY refused: not the component's own destruction", kAccessDenied);
      result = 0;
      return;
    }
    // Held for the call, the owner first: a command or a menu loop may destroy both.
    const std::shared_ptr<void> host = self ? self->host_.hold_for_call() : nullptr;
    // weak_from_this locks only when a shared_ptr owns the object; otherwise keep is null and
    // nothing extends its life.
    const std::shared_ptr<icon_window_t> keep = self ? self->weak_from_this().lock() : nullptr;
    if (message == WM_DESTROY) {
      if (!self) {
        QV_TRACE_ERROR("was not fbv", 0x80004005u);
      } else {
        // After proc sees WM_DESTROY, the property and hwnd_ are cleared so later messages to this
        // window no longer reach the object.
        self->proc(message, wparam, lparam);
        ::RemovePropW(window, kThisProperty);
        self->hwnd_ = nullptr;
      }
      result = ::DefWindowProcW(window, message, wparam, lparam);
      return;
    }
    // Messages before the binding, such as WM_NCCREATE, find no property and go to DefWindowProc.
    result = self ? self->proc(message, wparam, lparam) : ::DefWindowProcW(window, message, wparam, lparam);
  });
  return ok ? result : 0;
}

LRESULT icon_window_t::proc(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND self = hwnd_;
  const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  // The registered menu-request message is tested before the switch because its id is not a
  // constant; only the redraw and save-position requests act, and each returns 0.
  if (message == menu_request_message()) {
    if (lparam == request_redraw) {
      ask_page_trained();
      draw();
    } else if (lparam == request_save_position) {
      host_.save_position();
    }
    return 0;
  }
  switch (message) {
    case WM_CREATE:
    case WM_DESTROY:
      QV_TRACE("ffwinproc");
      return 0;
    case WM_MOUSEACTIVATE:
      // Clicks never take activation away from the browser window.
      return MA_NOACTIVATE;
    case WM_TIMER:
      // Timers are one-shot: the record is dropped first, so the logic may start the same id again
      // from timer_expired.
      timers_.erase(static_cast<unsigned>(wparam));
      logic_.timer_expired(static_cast<unsigned>(wparam));
      return 0;
    case WM_MOUSEMOVE: {
      if (!logic_.active()) return 0;
      // Leave tracking is requested once per hover.
      if (!logic_.hovering()) track_leave(true);
      logic_.mouse_move(in_command_area(at));
      if (balloon_) balloon_->autohide(at);
      // While dragging, the window follows the cursor keeping the grab offset, e.g. a grab at
      // (10,12) with the cursor at (500,300) puts it at (490,288); the save request then runs
      // synchronously through this window's own proc.
      if (logic_.dragging() && self) {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        ::SetWindowPos(self, nullptr, cursor.x - grab_.x, cursor.y - grab_.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::SendMessageW(self, menu_request_message(), reinterpret_cast<WPARAM>(host_.target_window()),
                       request_save_position);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      HWND target = host_.target_window();
      // The browser window comes forward on any press unless it is disabled, even when the icon is
      // inactive.
      if (target && ::IsWindow(target) && !(::GetWindowLongW(target, GWL_STYLE) & WS_DISABLED)) {
        ::SetForegroundWindow(target);
      }
      if (!logic_.active()) return 0;
      const bool in_area = in_command_area(at);
      if (message == WM_LBUTTONDOWN) {
        // A press in the command area cancels leave tracking; grab_ keeps the press point in
        // client coordinates for a later drag.
        logic_.left_button_down({at.x, at.y}, in_area);
        if (in_area) track_leave(false);
        grab_ = at;
        ::SetCapture(self);
      } else {
        ::SetCapture(self);
        logic_.right_button_down({at.x, at.y}, in_area);
      }
      return 0;
    }
    case WM_LBUTTONUP:
      if (!logic_.active()) return 0;
      ::ReleaseCapture();
      // The synchronous request_redraw sent next re-asks the trained flag and then redraws.
      logic_.left_button_up();
      ::SendMessageW(self, menu_request_message(), reinterpret_cast<WPARAM>(host_.target_window()), request_redraw);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (!logic_.active()) return 0;
      logic_.double_click(in_command_area(at));
      return 0;
    case WM_RBUTTONUP:
      ::ReleaseCapture();
      // Right-button up and mouse leave release capture even when the icon is inactive.
      logic_.right_button_up();
      return 0;
    case WM_MOUSELEAVE:
      ::ReleaseCapture();
      logic_.mouse_leave();
      return 0;
    default:
      break;
  }
  // Unhandled messages are traced only once the window is bound, then go to DefWindowProc.
  if (self) {
    QV_TRACE_CAT(tracecore::cat_fbwin_class, "iconproc 0x%04X", message);
  }
  return ::DefWindowProcW(self, message, wparam, lparam);
}

}  // namespace feedback
