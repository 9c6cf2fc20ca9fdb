/*
 * Recognises the browser's native windows by class name and style, and searches the calling
 * thread's windows or a window's descendants for frames, content windows and modal prompts. The
 * class tests are the building blocks: the find functions combine them inside enumeration
 * callbacks, and each returns the first match. findHighlightWindow chains findPopupAuth and
 * findBrowserContent. The installed version read from the registry is cached for the process and
 * decides whether a tab window counts as a frame.
 */
#include "include_extension/windows/BrowserWindows_win32.h"

#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <type_traits>

#include "include_extension/windows/window_enumeration_win32.h"
#include "platform/win32_raii.h"
#include "tracecore/trace.h"

namespace qvext::windows {
namespace {

constexpr wchar_t kMozillaUIWindowClass[] = L"MozillaUIWindowClass";
constexpr wchar_t kMozillaWindowClass[] = L"MozillaWindowClass";
constexpr wchar_t kMozillaContentWindowClass[] = L"MozillaContentWindowClass";
constexpr wchar_t kIEFrame[] = L"IEFrame";
constexpr wchar_t kTabWindowClass[] = L"TabWindowClass";
constexpr wchar_t kShellDocObjectView[] = L"Shell DocObject View";
constexpr wchar_t kIEServer[] = L"Internet Explorer_Server";
constexpr wchar_t kBaseBar[] = L"BaseBar";
constexpr wchar_t kReBar[] = L"ReBarWindow32";

// The mask is tested as a whole: a window passes only when both bits are set.
constexpr DWORD kPopupStyle = 0x00C00080;  // WS_CAPTION | DS_MODALFRAME

bool class_is(HWND window, const wchar_t* name) { return class_name(window) == name; }

// Compares code unit by code unit after towlower, so the lengths must match first; a class name
// that cannot be read compares as empty and never matches a non-empty name.
bool class_is_nocase(HWND window, const wchar_t* name) {
  std::wstring cls = class_name(window);
  std::wstring_view want(name);
  if (cls.size() != want.size()) return false;
  for (std::size_t i = 0; i < cls.size(); ++i)
    if (std::towlower(cls[i]) != std::towlower(want[i])) return false;
  return true;
}

DWORD style_of(HWND window) { return DWORD(::GetWindowLongW(window, GWL_STYLE)); }

// The handle's low bits as an unsigned value, for the trace's %X format.
unsigned handle_bits(HWND window) { return unsigned(reinterpret_cast<std::uintptr_t>(window)); }

}  // namespace

std::wstring class_name(HWND window) {
  wchar_t buf[260];
  // A null window gives an empty name without a system call, and so does a failed read, since only
  // the returned count of characters is copied.
  int n = window ? ::GetClassNameW(window, buf, 260) : 0;
  return std::wstring(buf, n > 0 ? std::size_t(n) : 0);
}

bool isMozillaTopWindow(HWND window) {
  return class_is(window, kMozillaWindowClass) && (style_of(window) & WS_CHILD) == 0;
}

bool isMozillaFrame(HWND window) { return class_is(window, kMozillaUIWindowClass) || isMozillaTopWindow(window); }

bool isMozillaContent(HWND window) { return class_is(window, kMozillaContentWindowClass); }

bool isIEFrame(HWND window) { return isIEFrame(window, installed_ie_version()); }

bool isIEFrame(HWND window, int installed_version) {
  if (!window) return false;
  std::wstring cls = class_name(window);
  if (installed_version > 7 && cls == kTabWindowClass) return true;
  if (cls == kIEFrame) return true;
  // GW_CHILD followed by GW_HWNDNEXT walks only the direct children, not deeper descendants.
  for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    if (class_is(child, kIEFrame)) return true;
  return false;
}

bool isInToolbar(HWND window) {
  // The walk includes the window itself and ends after checking the first ancestor without the
  // child style, so toolbars belonging to another top-level window are never reached.
  for (HWND w = window; w; w = ::GetParent(w)) {
    std::wstring cls = class_name(w);
    if (cls == kBaseBar || cls == kReBar) return true;
    if ((style_of(w) & WS_CHILD) == 0) break;
  }
  return false;
}

std::wstring frameKind(HWND window) {
  if (isIEFrame(window)) return L"IEFrame";
  if (isMozillaFrame(window)) return L"FFFrame";
  return {};
}

HWND findTopLevel() {
  QV_SCOPE("findTopLevel");
  HWND found = nullptr;
  for_thread_windows([&](HWND w) {
    if (!class_is_nocase(w, kMozillaUIWindowClass)) return true;
    found = w;
    return false;
  });
  return found;
}

HWND findBrowserContent(HWND window) {
  QV_SCOPE("findBrowserContent");
  HWND found = nullptr;
  for_descendants(window, [&](HWND w) {
    if (!class_is_nocase(w, kMozillaContentWindowClass)) return true;
    if (::IsWindowVisible(w)) found = w;
    return false;  // the first content window decides, visible or not
  });
  QV_TRACE("Found hwnd = %p", static_cast<void*>(found));
  return found;
}

HWND findPopupAuth(HWND top_level) {
  QV_SCOPE("findPopupAuth");
  HWND found = nullptr;
  for_thread_windows([&](HWND w) {
    if ((style_of(w) & kPopupStyle) != kPopupStyle) return true;
    if ((DWORD(::GetWindowLongW(w, GWL_EXSTYLE)) & WS_EX_DLGMODALFRAME) == 0) return true;
    HWND owner = ::GetWindow(w, GW_OWNER);
    // The owner must be the given top-level window itself; a dialog owned by one of its children
    // does not count.
    if (!owner || !::IsWindow(owner) || owner != top_level) return true;
    found = w;
    return false;
  });
  QV_TRACE("Found hwndTopLevel = %08X, hwndPopupAuth = %X", handle_bits(top_level), handle_bits(found));
  return found;
}

HWND findHighlightWindow(HWND top_level) {
  QV_SCOPE("findHighlightWindow");
  HWND host = findPopupAuth(top_level);
  // An open prompt takes precedence over the page; only when there is none, or it has gone, is the
  // content window searched.
  if (!host || !::IsWindow(host)) host = findBrowserContent(top_level);
  return host ? ::GetWindow(host, GW_CHILD) : nullptr;
}

HWND findContentWindow(HWND window) {
  QV_SCOPE("findContentWindow");
  HWND found = nullptr;
  if (isIEFrame(window)) {
    for_descendants(window, [&](HWND w) {
      // A server window counts only when its direct parent is the document view; a null parent
      // yields an empty class and fails that test.
      if (!class_is(w, kIEServer) || !class_is(::GetParent(w), kShellDocObjectView)) return true;
      if (!::IsWindowVisible(w) || isInToolbar(w)) return true;
      found = w;
      return false;
    });
  } else if (isMozillaFrame(window)) {
    // A top-level window of this class is itself the content window; otherwise the first content
    // descendant is taken whether visible or not, unlike findBrowserContent.
    if (isMozillaTopWindow(window)) return window;
    for_descendants(window, [&](HWND w) {
      if (!class_is(w, kMozillaContentWindowClass)) return true;
      found = w;
      return false;
    });
  }
  return found ? found : window;
}

int parse_ie_version(std::wstring_view text) {
  std::size_t dot = text.find(L'.');
  // Worked example: " 11.0.9600" is cut to " 11", its leading space is skipped, and it is read as
  // 11; text starting with a non-digit gives 0.
  if (dot != std::wstring_view::npos) text = text.substr(0, dot);
  while (!text.empty() && std::iswspace(text.front())) text.remove_prefix(1);
  int value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    if (value > 100000) break;  // no version is that large; stop before overflow
    value = value * 10 + (c - L'0');
  }
  return value;
}

int read_ie_version(HKEY root, const wchar_t* subkey) {
  platform::win32::unique_hkey key;
  if (::RegOpenKeyExW(root, subkey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return 6;
  // The size passed is 50 bytes, so at most 25 characters are written and the 26th stays zero,
  // which terminates a value stored without a terminator.
  wchar_t text[26] = {};  // 50 bytes of text and a terminator
  DWORD type = 0;
  DWORD size = 50;
  if (::RegQueryValueExW(key.get(), L"Version", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return 6;
  return parse_ie_version(std::wstring_view(text, std::wcslen(text)));
}

int installed_ie_version() {
  // A function-local static is initialised once, thread-safely, so the registry is read at most
  // once per process.
  static const int version = read_ie_version(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer");
  return version;
}

}  // namespace qvext::windows
