/*
 * Drives one tracking tooltip tool (id 1) attached to the owner window. `ensure_window` creates
 * the tooltip on first use and registers the tool. `show` sets the text, title and screen position
 * and starts tracking, and `hide` stops it. `autohide` calls `hide` once the mouse has moved away.
 * `shown_` and `shown_at_` are the state these share, with `shown_at_` in the owner's client
 * coordinates.
 */
#include "feedback/balloon_win32.h"

#include <commctrl.h>

#include <cstdlib>

#include "tracecore/trace.h"

namespace feedback {

bool balloon_t::ensure_window() {
  // The tooltip is created once; later calls reuse it.
  if (tip_) return true;
  INITCOMMONCONTROLSEX init{};
  init.dwSize = sizeof init;
  init.dwICC = ICC_WIN95_CLASSES;
  ::InitCommonControlsEx(&init);
  tip_.reset(::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_BALLOON | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner_, nullptr, nullptr, nullptr));
  if (!tip_) {
    tracecore::error_lasterror("balloon_t::create");
    return false;
  }
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // With TTF_TRACK, the tip is placed by TTM_TRACKPOSITION rather than following the mouse.
  tool.uFlags = TTF_TRACK | TTF_TRANSPARENT;
  tool.hwnd = owner_;
  tool.uId = 1;
  // The tool starts with empty text; `show` gives it the real text.
  tool.lpszText = const_cast<wchar_t*>(L"");
  ::SendMessageW(tip_.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  ::SendMessageW(tip_.get(), TTM_SETMAXTIPWIDTH, 0, 250);
  return true;
}

bool balloon_t::show(const std::wstring& text, POINT anchor, const std::wstring& title) {
  QV_SCOPE("balloons::show");
  if (!owner_ || !::IsWindow(owner_)) {
    QV_TRACE_ERROR("empty owner", 0x80004005u);
    return false;
  }
  if (text.empty()) {
    QV_TRACE_ERROR("empty balloon text", 0x80004005u);
    return false;
  }
  if (!ensure_window()) return false;
  QV_SCOPE("balloon_t::show");
  // `text_` holds the text the tool is given, which `text()` also returns.
  text_ = text;
  POINT at = anchor;
  ::MapWindowPoints(owner_, nullptr, &at, 1);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = owner_;
  tool.uId = 1;
  tool.lpszText = text_.data();
  ::SendMessageW(tip_.get(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  // An empty title leaves whatever title the tooltip already had.
  if (!title.empty()) {
    ::SendMessageW(tip_.get(), TTM_SETTITLEW, TTI_INFO, reinterpret_cast<LPARAM>(title.c_str()));
  }
  ::SendMessageW(tip_.get(), TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
  QV_TRACE("TrackPosition: x=%d, y=%d", static_cast<int>(at.x), static_cast<int>(at.y));
  ::SendMessageW(tip_.get(), TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  // The reference for `autohide` is the cursor's position when the balloon is shown, not the
  // anchor, converted to the owner's client coordinates.
  POINT cursor{};
  ::GetCursorPos(&cursor);
  ::MapWindowPoints(nullptr, owner_, &cursor, 1);
  shown_at_ = cursor;
  shown_ = true;
  return true;
}

void balloon_t::hide() {
  // Hiding a balloon that is not shown does nothing.
  if (!shown_) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = owner_;
  tool.uId = 1;
  ::SendMessageW(tip_.get(), TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
  shown_ = false;
}

void balloon_t::autohide(POINT p) {
  if (!shown_) return;
  QV_SCOPE("balloon_t::autohide");
  // More than 4 pixels on either axis hides the balloon. Shown at (10,10), a move to (15,10) hides
  // it and a move to (14,14) does not.
  if (std::abs(p.x - shown_at_.x) > 4 || std::abs(p.y - shown_at_.y) > 4) {
    hide();
    shown_at_ = p;
  }
}

}  // namespace feedback
