// Finding the browser's native windows. The DOM gives no window handles, so the component
// recognises the browser's windows by their classes among the windows of the calling thread
// (which must be the browser's user-interface thread). The same tests also recognise the
// windows of another browser family, for the shared positioning code of the feedback display.
//
// Every search returns null when nothing matches; callers test results with IsWindow.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace qvext::windows {

// Class "MozillaWindowClass" without WS_CHILD.
bool isMozillaTopWindow(HWND window);
// Class "MozillaUIWindowClass", or isMozillaTopWindow.
bool isMozillaFrame(HWND window);
// Class "MozillaContentWindowClass".
bool isMozillaContent(HWND window);
// Class "TabWindowClass" when the installed version of the other family is above 7; class
// "IEFrame"; or a direct child of class "IEFrame".
bool isIEFrame(HWND window);
bool isIEFrame(HWND window, int installed_version);
// The window or one of its ancestors, up to the first one without WS_CHILD, is of class
// "BaseBar" or "ReBarWindow32".
bool isInToolbar(HWND window);
// "IEFrame", "FFFrame" or empty.
std::wstring frameKind(HWND window);

// The first window of the calling thread, in z-order, of class "MozillaUIWindowClass" in any
// letter case.
HWND findTopLevel();
// The first descendant of class "MozillaContentWindowClass" (any letter case), but only when
// it is visible: a hidden first content window (a background tab) gives null.
HWND findBrowserContent(HWND window);
// The first window of the calling thread with the caption and modal-frame style bits, the
// modal-frame extended style and `top_level` as its owner: a modal prompt of the browser.
HWND findPopupAuth(HWND top_level);
// The first child of the open prompt, else of the content window.
HWND findHighlightWindow(HWND top_level);
// The window that shows the page inside a frame of either family; the frame itself when it
// has none.
HWND findContentWindow(HWND window);

// The major version of the other family's installed browser, read once per process; 6 when
// it cannot be read.
int installed_ie_version();
// The registry rule behind it: value "Version" of root\subkey, cut at its first "." and read
// as a number; 6 when the key or value cannot be read.
int read_ie_version(HKEY root, const wchar_t* subkey);
int parse_ie_version(std::wstring_view text);

// The window's class name ("" when it cannot be read).
std::wstring class_name(HWND window);

}  // namespace qvext::windows
