// The balloon of the feedback icon: a tracking tooltip placed at a point of the icon. It is made
// on first use and hides itself when the mouse moves away from where it was shown.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32_raii.h"

namespace feedback {

class balloon_t {
 public:
  explicit balloon_t(HWND owner) noexcept : owner_(owner) {}

  // Shows `text` at `anchor` (the icon's client coordinates). Refused (and traced) without an
  // owner window or text.
  bool show(const std::wstring& text, POINT anchor, const std::wstring& title = {});
  void hide();
  // On every mouse move over the icon while shown: a point more than 4 pixels from where the
  // balloon was shown hides it.
  void autohide(POINT client_point);

  bool shown() const noexcept { return shown_; }
  HWND window() const noexcept { return tip_.get(); }
  const std::wstring& text() const noexcept { return text_; }

 private:
  bool ensure_window();

  HWND owner_;
  platform::win32::unique_window tip_;
  std::wstring text_;
  POINT shown_at_{};
  bool shown_ = false;
};

}  // namespace feedback
