// What both dialogs share: the modules their templates, strings and icon come from, placing
// the dialog over its owner, the product icon, and the guard around every message.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

#include "platform/win32_raii.h"
#include "tracecore/guard.h"

namespace agent_settings {
class settings_t;
}

namespace dialogs {

// The component's resource modules. `dialogs` holds the templates and strings (and is the
// instance the private dialog class is registered under): the language module before Windows
// Vista, the component itself from Vista on. `component` is the component's own module.
struct resource_modules_t {
  HINSTANCE dialogs = nullptr;
  HINSTANCE component = nullptr;
};

// NT platform, major version 6 or more.
bool vista_or_later() noexcept;

// Resource string `id` of `module`; empty when it has none.
std::wstring load_string(HINSTANCE module, UINT id);

// Centres `dialog` over its owner, or over the work area when the owner is missing, hidden or
// minimised, keeping it inside the work area of the owner's monitor.
void centre_over_owner(HWND dialog) noexcept;

// The dialog's large and small icons, owned for as long as the dialog shows them.
struct dialog_icons_t {
  platform::win32::unique_icon large;
  platform::win32::unique_icon small;
};

// Gives `dialog` the product icon unless the installation is the commercial edition; the icon
// comes from the dialogs' module from Windows Vista on and from the component before.
void set_product_icons(HWND dialog, const resource_modules_t& modules, agent_settings::settings_t& settings,
                       dialog_icons_t& icons);

// The texts a dialog's guard traces; each is traced as it stands.
struct guard_texts_t {
  const char* std_exception;  // followed by " " and the exception's message
  const char* com_error;      // traced as an error with the status
  const char* unhandled;      // the error that follows either
};

void trace_std_exception(const guard_texts_t& texts, const char* what) noexcept;
void trace_com_error(const guard_texts_t& texts, tracecore::status_t status) noexcept;
void trace_unhandled(const guard_texts_t& texts, tracecore::status_t status, HWND dialog, WPARAM wparam,
                     LPARAM lparam) noexcept;

// Runs a dialog procedure's handling of one message. An exception is traced with `texts`, the
// message counts as handled with result 0, and an exception while the dialog initialises ends
// it with -1.
template <class Handler>
INT_PTR guarded_message(const guard_texts_t& texts, HWND dialog, UINT message, WPARAM wparam, LPARAM lparam,
                        Handler&& handler) noexcept {
  tracecore::status_t status = tracecore::status_failure;
  try {
    return handler();
  } catch (const tracecore::com_error& e) {
    status = e.status();
    trace_com_error(texts, status);
  } catch (const std::exception& e) {
    trace_std_exception(texts, e.what());
  } catch (...) {
    tracecore::trace_unknown_exception();
  }
  trace_unhandled(texts, status, dialog, wparam, lparam);
  if (message == WM_INITDIALOG) ::EndDialog(dialog, -1);
  ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
  return TRUE;
}

}  // namespace dialogs
