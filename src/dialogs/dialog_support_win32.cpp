/*
 * Helpers shared by the dialogs: the system version check, reading a string resource, placing a
 * dialog over its owner within the monitor's work area, setting the product icons, and the trace
 * lines for failures that the dialog guards catch.
 */
#include "dialogs/dialog_support_win32.h"

#include <cstdio>

#include "agent/settings/settings.h"
#include "dialogs/placement.h"
#include "dialogs/resource_ids.h"
#include "dialogs/settings_rules.h"
#include "tracecore/trace.h"

namespace dialogs {
namespace {

[[maybe_unused]] constexpr char kTraceSource[] = "dialogs/DialogSupport";

// Converts to the rect_t that centred() in placement works with.
rect_t to_rect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

HICON load_icon(HINSTANCE module, int cx, int cy) {
  // Without LR_SHARED each call gives a new icon of the requested size, which the dialog_icons_t
  // holder receives.
  return static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(QV_IDI_DIALOG), IMAGE_ICON, cx, cy, 0));
}

}  // namespace

bool vista_or_later() noexcept {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!::GetVersionExW(&version)) return false;
  // Only the NT platform with major version 6 or higher counts as Vista or later.
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 6;
}

std::wstring load_string(HINSTANCE module, UINT id) {
  const wchar_t* text = nullptr;
  // With a zero buffer size LoadStringW hands out the resource's own text, which is not
  // terminated: the length it returns is all there is.
  int n = ::LoadStringW(module, id, reinterpret_cast<wchar_t*>(&text), 0);
  // A missing string gives 0 and yields an empty text.
  if (n <= 0 || !text) return {};
  return std::wstring(text, static_cast<std::size_t>(n));
}

void centre_over_owner(HWND dialog) noexcept {
  RECT box{};
  if (!::GetWindowRect(dialog, &box)) return;
  HWND owner = ::GetWindow(dialog, GW_OWNER);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // Without an owner the dialog's own monitor is used.
  if (!::GetMonitorInfoW(::MonitorFromWindow(owner ? owner : dialog, MONITOR_DEFAULTTONEAREST), &monitor))
    return;
  RECT over = monitor.rcWork;
  RECT owner_box{};
  // A hidden, minimized or unreadable owner leaves the monitor's work area as the area to centre
  // over.
  if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner) && ::GetWindowRect(owner, &owner_box))
    over = owner_box;
  // centred() gets the dialog's size, the area to centre over and the work area.
  point_t at = centred(box.right - box.left, box.bottom - box.top, to_rect(over), to_rect(monitor.rcWork));
  ::SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void set_product_icons(HWND dialog, const resource_modules_t& modules, agent_settings::settings_t& settings,
                       dialog_icons_t& icons) {
  // The commercial edition keeps the dialog's default icons.
  if (commercial_edition(settings)) return;
  HINSTANCE module = vista_or_later() ? modules.dialogs : modules.component;
  icons.large.reset(load_icon(module, ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON)));
  icons.small.reset(load_icon(module, ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON)));
  if (icons.large) ::SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icons.large.get()));
  if (icons.small) ::SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icons.small.get()));
}

void trace_std_exception(const guard_texts_t& texts, const char* what) noexcept {
  char text[400];
  // A message longer than the buffer is cut to 399 characters.
  std::snprintf(text, sizeof text, "%s %s", texts.std_exception, what ? what : "");
  QV_TRACE_ERROR(text, tracecore::status_failure);
}

void trace_com_error(const guard_texts_t& texts, tracecore::status_t status) noexcept {
  QV_TRACE_ERROR(texts.com_error, status);
}

void trace_unhandled(const guard_texts_t& texts, tracecore::status_t status, HWND dialog, WPARAM wparam,
                     LPARAM lparam) noexcept {
  QV_TRACE_ERROR(texts.unhandled, status);
  // Parameters as 32-bit values: the line reads the same from both widths of the component.
  QV_TRACE("  hWnd %p, wParam %x, lParam %x, lResult %x", static_cast<void*>(dialog),
           static_cast<unsigned>(wparam), static_cast<unsigned>(lparam), 0u);
}

}  // namespace dialogs
