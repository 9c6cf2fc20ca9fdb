/*
 * Drives one browser window's feedback icon from the browser's window messages. create loads the
 * image strip, finds the align window, reads the saved position and makes the icon window; show
 * and on_browser_message then use visibility_check to decide whether the icon appears, and keep it
 * just above the browser in the z-order. shown_ records that a page wants the icon and active_
 * that the browser window may show it now; an activation or a move brings the icon back only when
 * both hold. Each activation change goes to the global avatar window, and to the icon window as a
 * redraw request. The icon_host_t overrides give the icon window its place, its target and its
 * message window.
 */
#include "feedback/fficon_win32.h"

#include <atomic>
#include <stdexcept>
#include <vector>

#include "feedback/branding_resources_win32.h"
#include "feedback/feedback_messages_win32.h"
#include "feedback/training_prompt.h"
#include "include_extension/windows/BrowserWindows_win32.h"
#include "include_extension/windows/window_enumeration_win32.h"
#include "platform/foreign_window_win32.h"
#include "platform/utf.h"
#include "tracecore/levels.h"
#include "tracecore/trace.h"

namespace feedback {
namespace {

// The class name passed to position_setting_name with every position key.
constexpr wchar_t kFrameClass[] = L"FFFrame";
// Set on the align window, with the target handle as its value, only when the align window differs
// from the target; destroy removes it.
constexpr wchar_t kAlignProperty[] = L"QVMAX_AlignWindow";
constexpr wchar_t kWinIdProperty[] = L"QVMAX_WinID";
// When the target's QVMAX_WinID property equals this value, visibility_check accepts the target
// only if it is the first child of its parent.
constexpr std::uintptr_t kWinIdFirstChildOnly = 274;
// Trace category bits: the activation details of WM_ACTIVATE and the WINDOWPOS details of
// WM_WINDOWPOSCHANGED are traced only while these are on.
constexpr std::uint32_t kCatActivation = 0x20;
constexpr std::uint32_t kCatWindowPos = 0x08;

// Process-wide flags: the first missing or silent avatar is traced as an error and later ones only
// at level 04, and exchange makes that first report happen once across threads.
std::atomic<bool> g_gavatar_missing_reported{false};
std::atomic<bool> g_gavatar_silent_reported{false};

rect_t to_rect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Climbs parents while the window has WS_CHILD, stopping at a window with no parent or at a handle
// that is no longer a window, and returns the last window reached. Null in gives null out.
HWND top_level_of(HWND window) {
  while (window && ::IsWindow(window) && (::GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) {
    HWND parent = ::GetParent(window);
    if (!parent) break;
    window = parent;
  }
  return window;
}

// param is the rectangle vector from current_screen; returning TRUE keeps the enumeration going
// over every monitor.
BOOL CALLBACK add_monitor(HMONITOR, HDC, LPRECT r, LPARAM param) {
  reinterpret_cast<std::vector<rect_t>*>(param)->push_back(to_rect(*r));
  return TRUE;
}

// The virtual screen's right and bottom are its origin plus its size; e.g. origin (-1920,0) with
// size 3840×1080 gives (-1920,0,1920,1080).
screen_layout_t current_screen() {
  screen_layout_t screen;
  ::EnumDisplayMonitors(nullptr, nullptr, &add_monitor, reinterpret_cast<LPARAM>(&screen.monitors));
  const int x = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int y = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
  screen.virtual_screen = {x, y, x + ::GetSystemMetrics(SM_CXVIRTUALSCREEN), y + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  return screen;
}

// The frame window of either browser family around the align window, else the align window.
HWND frame_window_of(HWND align) {
  // TabWindowClass is searched over the whole parent chain before IEFrame, so a TabWindowClass
  // ancestor wins even when an IEFrame lies nearer.
  for (const wchar_t* cls : {L"TabWindowClass", L"IEFrame"}) {
    for (HWND w = align; w; w = ::GetParent(w)) {
      if (qvext::windows::class_name(w) == cls) return w;
    }
  }
  return align;
}

// Null for an unlisted state, so the caller traces the raw value instead.
const char* activation_name(WORD state) {
  switch (state) {
    case WA_ACTIVE: return "WA_ACTIVE";
    case WA_CLICKACTIVE: return "WA_CLICKACTIVE";
    case WA_INACTIVE: return "WA_INACTIVE";
    default: return nullptr;
  }
}

// Joins the names of the set flags with '|' in table order; e.g. SWP_NOSIZE|SWP_NOMOVE gives
// "SWP_NOSIZE|SWP_NOMOVE", and no listed flag gives an empty string.
std::string swp_flag_names(UINT flags) {
  static const struct {
    UINT bit;
    const char* name;
  } names[] = {{SWP_NOSIZE, "SWP_NOSIZE"},         {SWP_NOMOVE, "SWP_NOMOVE"},
               {SWP_NOZORDER, "SWP_NOZORDER"},     {SWP_NOREDRAW, "SWP_NOREDRAW"},
               {SWP_NOACTIVATE, "SWP_NOACTIVATE"}, {SWP_FRAMECHANGED, "SWP_FRAMECHANGED"},
               {SWP_SHOWWINDOW, "SWP_SHOWWINDOW"}, {SWP_HIDEWINDOW, "SWP_HIDEWINDOW"},
               {SWP_NOCOPYBITS, "SWP_NOCOPYBITS"}, {SWP_NOOWNERZORDER, "SWP_NOOWNERZORDER"},
               {SWP_NOSENDCHANGING, "SWP_NOSENDCHANGING"}};
  std::string out;
  for (const auto& n : names) {
    if (flags & n.bit) {
      if (!out.empty()) out += "|";
      out += n.name;
    }
  }
  return out;
}

}  // namespace

fficon_t::fficon_t(feedback_config_t config) : config_(std::move(config)) {
}

fficon_t::~fficon_t() { destroy(); }

// The image comes first because its layout sets the frame size, and the align window and position
// are read before the icon window is made with this object as its host. A strip without frames
// throws, while a failed icon window only leaves icon_ null.
void fficon_t::create(std::uintptr_t top_level_window, std::uintptr_t message_window,
                      vocabulary::icon_command_fn run_command) {
  target_ = reinterpret_cast<HWND>(top_level_window);
  // A zero message window keeps the one from the configuration.
  if (message_window != 0) config_.message_window = message_window;
  run_command_ = std::move(run_command);
  image_ = load_feedback_image(config_.resources);
  BITMAP info{};
  // Without an image, info stays zeroed, strip_layout returns count 0 and create throws.
  if (image_) ::GetObjectW(image_.get(), sizeof info, &info);
  layout_ = strip_layout(info.bmWidth, info.bmHeight);
  if (layout_.count == 0) {
    QV_TRACE_ERROR("feedback image is missing", 0x80004005u);
    throw std::runtime_error("feedback image is missing");
  }
  refresh_align_window();
  // Until show supplies a page's icon key, the position is read under an empty key with an empty
  // fallback.
  position_key_ = position_setting_name(u"", platform::wide_to_utf16(kFrameClass));
  read_position(position_key_, u"");
  icon_ = std::make_shared<icon_window_t>(
      *this, static_cast<HBITMAP>(image_.get()), layout_,
      icon_window_config_t{config_.resources, config_.flags.show_complex_feedback, config_.track_menu});
  // Without the window the component runs on without feedback.
  if (!icon_->create()) icon_.reset();
}

void fficon_t::run_command(int command) {
  // A copy: the command may destroy the display, and this function with it.
  const vocabulary::icon_command_fn run = run_command_;
  if (run) run(command);
}

// Clearing the callback first turns later run_command calls into no-ops. The rest runs only while
// an icon exists, so a second destroy (the destructor calls it again) only clears the callback.
void fficon_t::destroy() {
  run_command_ = nullptr;
  if (!icon_) return;
  QV_SCOPE("fficon::destroy_window");
  hide_icon();
  icon_.reset();
  // The property exists only when the align window differs from the target, as
  // refresh_align_window sets it.
  if (align_ && align_ != target_ && ::IsWindow(align_)) ::RemovePropW(align_, kAlignProperty);
}

// For a MozillaUIWindowClass window that is not a Mozilla top window, the icon aligns to the first
// descendant content window found (returning false stops the walk). Otherwise it aligns to the
// target itself.
void fficon_t::refresh_align_window() {
  namespace w = qvext::windows;
  HWND align = target_;
  if (target_ && !w::isMozillaTopWindow(target_) && w::class_name(target_) == L"MozillaUIWindowClass") {
    HWND content = nullptr;
    w::for_descendants(target_, [&](HWND child) {
      if (w::isMozillaContent(child)) {
        content = child;
        return false;
      }
      return true;
    });
    if (content) align = content;
  }
  align_ = align;
  // Runs on every window position change, so the property follows the current content window.
  if (align_ && align_ != target_) ::SetPropW(align_, kAlignProperty, target_);
}

// Without settings, the fallback text is parsed directly.
void fficon_t::read_position(const std::u16string& key, const std::u16string& fallback_text) {
  std::u16string text = fallback_text;
  if (config_.settings) text = config_.settings->query_text(key, fallback_text);
  position_ = parse_position(text);
}

// Empty when there is no align window or it has gone. MapWindowPoints converts the two corner
// points of the client rectangle to screen coordinates.
rect_t fficon_t::client_on_screen() const {
  RECT client{};
  if (!align_ || !::IsWindow(align_) || !::GetClientRect(align_, &client)) return {};
  ::MapWindowPoints(align_, nullptr, reinterpret_cast<POINT*>(&client), 2);
  return to_rect(client);
}

// Gathers the content area, the saved position, the frame size from the strip layout and the
// browser frame's rectangle and maximised state, and lets place_icon compute the icon's screen
// rectangle.
RECT fficon_t::icon_place() {
  placement_input_t in;
  in.client = client_on_screen();
  in.position = position_;
  in.width = layout_.frame_width;
  in.height = layout_.frame_height;
  HWND frame = frame_window_of(align_);
  RECT frame_rect{};
  if (frame) ::GetWindowRect(frame, &frame_rect);
  in.frame = to_rect(frame_rect);
  in.frame_maximized = frame && (::GetWindowLongW(frame, GWL_STYLE) & WS_MAXIMIZE);
  const rect_t placed = place_icon(in, current_screen());
  return {placed.left, placed.top, placed.right, placed.bottom};
}

// Turns the icon's current screen rectangle into a position relative to the content area, and
// stores it under the current key only when settings exist.
void fficon_t::save_position() {
  HWND icon = icon_window();
  if (!icon) return;
  RECT r{};
  ::GetWindowRect(icon, &r);
  position_ = position_after_drag(client_on_screen(), to_rect(r));
  if (config_.settings) config_.settings->set_text(position_key_, format_position(position_));
}

bool fficon_t::visibility_check() const {
  if (!target_ || !::IsWindow(target_)) return false;
  if (top_level_of(target_) != ::GetForegroundWindow()) return false;
  if (!::IsWindowVisible(target_) || ::IsIconic(target_)) return false;
  // For this window id, the target counts as visible only while it is the first child of its
  // parent.
  if (reinterpret_cast<std::uintptr_t>(::GetPropW(target_, kWinIdProperty)) == kWinIdFirstChildOnly) {
    HWND parent = ::GetAncestor(target_, GA_PARENT);
    return parent && ::GetWindow(parent, GW_CHILD) == target_;
  }
  return true;
}

// Last error is reset first, so a null result with the error still ERROR_SUCCESS means no such
// window rather than a failed lookup.
void fficon_t::tell_global_avatar(WPARAM wparam) {
  ::SetLastError(ERROR_SUCCESS);
  HWND avatar = ::FindWindowExW(nullptr, nullptr, L"QV_GlobalAvatarClass", L"QV_GlobalAvatar");
  if (!avatar) {
    const DWORD error = ::GetLastError();
    // A missing window is traced as an error once and at level 04 afterwards; any other error,
    // such as denied access, is traced as an error every time.
    if (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND) {
      if (!g_gavatar_missing_reported.exchange(true)) {
        QV_TRACE_ERROR("GAvatar not running", tracecore::status_from_last_error(ERROR_FILE_NOT_FOUND));
      } else {
        QV_TRACE(QV_LEVEL(04) "GAvatar not running");
      }
    } else {
      QV_TRACE_ERROR("No access to GAvatar", tracecore::status_from_last_error(error));
    }
    return;
  }
  // The avatar is found by its name: any program can make a window of that name whose
  // procedure never returns.
  if (!platform::win32::send_to_foreign_window(avatar, gavatar_activation_message(), wparam,
                                               reinterpret_cast<LPARAM>(target_))) {
    if (!g_gavatar_silent_reported.exchange(true)) {
      QV_TRACE_ERROR("GAvatar did not answer in time", tracecore::status_from_last_error(ERROR_TIMEOUT));
    } else {
      QV_TRACE(QV_LEVEL(04) "GAvatar did not answer in time");
    }
  }
}

void fficon_t::tell_activation(bool active) {
  const bool trained = icon_ && icon_->logic().trained();
  // Active sends the trained flag in the high word (trained gives 0x10000, untrained 0) and
  // inactive sends 1. The avatar is told before icon_ is checked, so it hears even without an icon
  // window; the icon window then gets a synchronous redraw request carrying the target.
  tell_global_avatar(active ? static_cast<WPARAM>(trained ? 1 : 0) << 16 : 1);
  if (!icon_) return;
  icon_->logic().set_active(active);
  ::SendMessageW(icon_->window(), menu_request_message(), reinterpret_cast<WPARAM>(target_), request_redraw);
}

void fficon_t::show_icon() {
  HWND icon = icon_window();
  if (!icon) return;
  // SW_SHOWNA shows the icon without activating it, so the browser keeps the focus.
  if (!::IsWindowVisible(icon)) ::ShowWindow(icon, SW_SHOWNA);
  synchronize_zorder();
}

void fficon_t::hide_icon() {
  HWND icon = icon_window();
  if (icon && ::IsWindowVisible(icon)) ::ShowWindow(icon, SW_HIDE);
  if (icon_) icon_->hide_balloon();
  // Every hide also tells the avatar 1, the inactive value.
  tell_global_avatar(1);
}

// Clearing shown_ stops later activations and moves from bringing the icon back until the next
// show.
void fficon_t::hide() {
  shown_ = false;
  hide_icon();
}

// Reads the position under the page's icon key, with the manifest location as fallback, and sets
// the domain and password-change state; the icon appears only when visibility_check passes.
void fficon_t::show(const std::u16string& domain, vocabulary::feedback_mode mode,
                    const vocabulary::manifest_icon_options_t& options) {
  QV_SCOPE("fficon::show");
  shown_ = true;
  position_key_ = position_setting_name(platform::utf8_to_utf16(options.icon_key), platform::wide_to_utf16(kFrameClass));
  read_position(position_key_, platform::utf8_to_utf16(options.icon_location));
  RECT target_rect{};
  const bool target_shows = target_ && ::IsWindowVisible(target_) && ::GetWindowRect(target_, &target_rect) &&
                            !::IsRectEmpty(&target_rect);
  // The password-change group is cleared only while the target is visibly on screen and the mode
  // is not password change; otherwise the flag keeps its value.
  if (icon_ && target_shows && mode != vocabulary::feedback_mode::password_change) icon_->logic().set_password_change(false);
  if (icon_ && !domain.empty()) icon_->set_domain(platform::utf16_to_wide(domain));
  // Without an icon window the position and key are still updated, but nothing is shown and the
  // avatar is not told.
  if (!icon_) return;
  active_ = visibility_check();
  tell_activation(active_);
  if (!active_) {
    // A page shown while another window is in front waits for the browser's next activation.
    if (HWND icon = icon_window(); icon && ::IsWindowVisible(icon)) ::ShowWindow(icon, SW_HIDE);
    return;
  }
  update_place_and_state();
  show_icon();
  if (mode == vocabulary::feedback_mode::password_change) {
    icon_->logic().set_password_change(true);
    icon_->draw();
  } else if (mode == vocabulary::feedback_mode::training_prompt && config_.settings) {
    // Keeps the result of need_show_balloon_for_training, which prompt_consumed() reports.
    prompt_consumed_ = need_show_balloon_for_training(*config_.settings);
    if (prompt_consumed_ && config_.flags.personal_mode) {
      config_.settings->query_flag(u"is_sensorstateactive", false);
    }
  }
}

void fficon_t::update_place_and_state() {
  if (!icon_) return;
  icon_->draw();
}

// The packed sensor state and quality go straight to the icon logic.
void fficon_t::on_finger_activity(std::uintptr_t wparam, std::intptr_t) {
  if (icon_) icon_->logic().finger_activity(wparam);
}

void fficon_t::on_browser_message(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
  switch (message) {
    case WM_ACTIVATE: {
      // The low word is the activation state, and a nonzero high word means the window is
      // minimised.
      const WORD state = LOWORD(wparam);
      const bool activated = state == WA_ACTIVE || state == WA_CLICKACTIVE;
      const bool minimized = HIWORD(wparam) != 0;
      QV_TRACE("targetmsg::WM_ACTIVATE");
      if (tracecore::category_on(kCatActivation)) {
        if (const char* name = activation_name(state)) {
          QV_TRACE("%s", name);
        } else {
          QV_TRACE("unknown[%x]", static_cast<unsigned>(state));
        }
        QV_TRACE("%s", minimized ? "MINIMIZED" : "NON-MINIMIZED");
      }
      // A minimised browser hides the icon whatever the state; shown_ is kept, so a later
      // activation brings it back.
      if (minimized) {
        hide_icon();
        return;
      }
      // active_ is updated on every activation, but the avatar is told and the icon shown only if
      // a page asked for it (shown_).
      if (activated) {
        if (!icon_) return;
        active_ = visibility_check();
        if (shown_) {
          tell_activation(active_);
          if (active_) {
            update_place_and_state();
            show_icon();
          }
        }
      } else if (reinterpret_cast<HWND>(lparam) != target_) {
        // Deactivation hides the icon only when lParam, the window being activated, is some other
        // window than the target.
        tell_activation(false);
        active_ = false;
        hide_icon();
      }
      return;
    }
    case WM_SHOWWINDOW:
      QV_TRACE("targetmsg::WM_SHOWWINDOW");
      QV_TRACE("%s", wparam ? "SHOW" : "HIDE");
      return;
    case WM_WINDOWPOSCHANGED: {
      // The align window is looked up again on every move, so the checks below use the current
      // content window.
      refresh_align_window();
      RECT target_rect{}, align_rect{};
      const LONG style = target_ ? ::GetWindowLongW(target_, GWL_STYLE) : 0;
      // The target must be visible, not minimised, non-empty and not wholly above-left of the
      // origin (both right and bottom negative). The align rectangle must be non-empty with
      // neither right nor bottom negative; e.g. a window parked at (-32000,-32000) fails both.
      const bool target_ok = target_ && ::GetWindowRect(target_, &target_rect) && (style & WS_VISIBLE) &&
                             !(style & WS_MINIMIZE) && !::IsRectEmpty(&target_rect) &&
                             !(target_rect.right < 0 && target_rect.bottom < 0);
      const bool align_ok = align_ && ::GetWindowRect(align_, &align_rect) && !::IsRectEmpty(&align_rect) &&
                            align_rect.right >= 0 && align_rect.bottom >= 0;
      const bool may_show = target_ok && align_ok;
      if (tracecore::category_on(kCatWindowPos)) {
        if (const auto* pos = reinterpret_cast<const WINDOWPOS*>(lparam)) {
          QV_TRACE("wp_hwndfrom:  0x%X", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pos->hwnd)));
          QV_TRACE("wp_flags:     %s", swp_flag_names(pos->flags).c_str());
        }
        QV_TRACE("targetwindow.halignwindow: 0x%X", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(align_)));
        QV_TRACE("fShowFeedback:     %d", may_show ? 1 : 0);
      }
      // hide_icon leaves shown_ set, so the next move that passes these checks brings the icon
      // back.
      if (!may_show) {
        if (tracecore::category_on(tracecore::cat_drawing)) {
          QV_TRACE(QV_LEVEL(05) "empty attach rect on upd:");
          QV_TRACE(QV_LEVEL(05) "  target:[0x%p]", static_cast<void*>(target_));
          QV_TRACE(QV_LEVEL(05) "  attach:[0x%p]", static_cast<void*>(align_));
        }
        hide_icon();
        return;
      }
      update_place_and_state();
      // Only a page that wants the icon, in the foreground browser window, brings it back.
      if (shown_ && icon_window() && !::IsWindowVisible(icon_window()) && visibility_check()) {
        active_ = true;
        tell_activation(true);
        show_icon();
      }
      return;
    }
    default:
      // Cursor and hit-test messages are left out of the all-messages trace.
      if (message != WM_SETCURSOR && message != WM_NCHITTEST) {
        QV_TRACE_CAT(tracecore::cat_fbwin_hook_all, "targetmsg 0x%04X", static_cast<unsigned>(message));
      }
      return;
  }
}

// Only a top-level icon window is reordered. Walking down from the top of the z-order, an icon met
// before the browser's top-level window already lies above it and stays put. Otherwise the icon
// goes right after the window just above the browser, which puts it directly on top of the
// browser. Finally the icon's topmost style is made to match the browser's.
void fficon_t::synchronize_zorder() {
  HWND icon = icon_window();
  if (!icon || ::GetParent(icon) || !target_) return;
  QV_SCOPE("syncronize_zorder");
  HWND top = top_level_of(target_);
  bool icon_first = false;
  for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
    if (w == icon) {
      icon_first = true;
      break;
    }
    if (w == top) break;
  }
  if (!icon_first) {
    HWND above = ::GetWindow(top, GW_HWNDPREV);
    // When nothing lies above the browser, the ordering step is skipped.
    if (above && above != icon &&
        !::SetWindowPos(icon, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)) {
      QV_TRACE(QV_LEVEL(04) "  Align:[0x%p]", static_cast<void*>(top));
      QV_TRACE(QV_LEVEL(04) "  After:[0x%p]", static_cast<void*>(above));
      tracecore::error_lasterror("syncronize_zorder");
    }
  }
  // HWND_TOPMOST or HWND_NOTOPMOST changes the icon's topmost style, and only when the two styles
  // differ.
  const bool target_topmost = (::GetWindowLongW(top, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  const bool icon_topmost = (::GetWindowLongW(icon, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  if (target_topmost != icon_topmost &&
      !::SetWindowPos(icon, target_topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                      SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)) {
    tracecore::error_lasterror("syncronize_topstyle");
  }
}

// A shared_ptr is needed because hold_for_call relies on weak_from_this, which works only for an
// object owned by a shared_ptr.
std::shared_ptr<vocabulary::feedback_display_t> make_feedback_display(feedback_config_t config) {
  return std::make_shared<fficon_t>(std::move(config));
}

}  // namespace feedback
