/*
 * Implements the component object on Windows. Each IQVAgentClient method goes through entry, which
 * holds a reference, opens a trace scope, skips the work with NS_OK when the Agent is needed but
 * absent, and runs the work under a catch-all guard. The private methods then check their
 * arguments and hand off to browser_window_t. Initialize must run first: it finds the browser's
 * top-level window and the Agent's window, starts the message window and sets the presence flag
 * that gates most other entries.
 */
#include "include_extension/ExtensionImpl.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "include_extension/controls/control_detection.h"
#include "include_extension/documents/DocumentAddress.h"
#include "tracecore/guard.h"
#include "tracecore/levels.h"
#include "include_extension/dom/Utils.h"
#include "include_extension/windows/AgentWindow_win32.h"
#include "include_extension/windows/BrowserWindows_win32.h"
#include "platform/module_win32.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "platform/win32_raii.h"
#include "tracecore/trace.h"
#include "xpcom/ns_string.h"
#include "xpcom/single_interface.h"

QV_TRACE_SOURCE("include_extension/ExtensionImpl.cpp");

namespace {

// Counts constructed minus destroyed objects across all threads for live_instances.
std::atomic<std::uint32_t> g_live{0};

// The full long path of a module (null: the process's executable), as UTF-8.
std::string module_path(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // A return equal to the buffer size means the path was cut, so the buffer doubles (260, 520,
    // 1040, ...) up to 32768 characters before giving up with empty text.
    DWORD n = ::GetModuleFileNameW(module, path.data(), DWORD(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  // The first call asks for the needed size including the terminator; the second returns the
  // length without it, so m < n marks success, and on any failure the path as found is kept.
  DWORD n = ::GetLongPathNameW(path.c_str(), nullptr, 0);
  if (n > 0) {
    std::wstring long_path(n, L'\0');
    DWORD m = ::GetLongPathNameW(path.c_str(), long_path.data(), n);
    if (m > 0 && m < n) {
      long_path.resize(m);
      path = std::move(long_path);
    }
  }
  return platform::wide_to_utf8(path);
}

using platform::win32::this_module;

using platform::window_handle_t;

HWND as_window(window_handle_t handle) { return reinterpret_cast<HWND>(handle); }
window_handle_t as_handle(HWND window) { return reinterpret_cast<window_handle_t>(window); }
// Only the low 32 bits, for the %X trace formats.
unsigned handle_bits(window_handle_t handle) { return unsigned(handle); }
// Handle 0 is refused without asking the system.
bool is_window(window_handle_t handle) { return handle != 0 && ::IsWindow(as_window(handle)); }

}  // namespace

// The object passes itself as owner, so the message window's owner_hold can keep it alive during
// its calls.
CExtensionImpl::CExtensionImpl(qvext::window_seams_t seams) : window_(std::move(seams), this) { ++g_live; }

CExtensionImpl::~CExtensionImpl() { --g_live; }

std::uint32_t CExtensionImpl::live_instances() noexcept { return g_live.load(); }

// --- nsISupports -----------------------------------------------------------------------------

nsresult CExtensionImpl::QueryInterface(const nsIID& iid, void** result) {
  return xpcom::query_single<IQVAgentClient>(this, iid, result);
}

std::uint32_t CExtensionImpl::AddRef() { return ++refs_; }

std::uint32_t CExtensionImpl::Release() {
  std::uint32_t n = --refs_;
  if (n != 0) return n;
  refs_ = 1;  // whatever the destructor releases cannot bring the count to 0 again
  delete this;
  return 0;
}

// --- The shared entry behaviour ---------------------------------------------------------------

template <class Work>
nsresult CExtensionImpl::entry(const char* scope, bool needs_agent, Work&& work) noexcept {
  // Held for the length of the call: the work may run a page's script or a nested message loop
  // that drops the browser's last reference, and this object must outlive its own method.
  AddRef();
  // Release runs on every return path, including the early one when the Agent is missing.
  auto release = platform::win32::scope_exit([this]() noexcept { Release(); });
  tracecore::scope_t trace_scope(scope);
  // Entries that need the Agent return NS_OK without running their work, so the browser sees no
  // error.
  if (needs_agent && !agent_present()) {
    QV_TRACE(QV_LEVEL(04) "Invalid QVAgent");
    return NS_OK;
  }
  // Whatever the work throws stops here; the method still answers NS_OK.
  tracecore::guarded(std::forward<Work>(work));
  return NS_OK;
}

nsresult CExtensionImpl::Initialize(PRUint32) {
  return entry("Mozilla::Initialize", false, [&] { initialize(); });
}

nsresult CExtensionImpl::Uninitialize(PRUint32) {
  return entry("Mozilla::Uninitialize", false, [&] { uninitialize(); });
}

nsresult CExtensionImpl::OnLoad(nsISupports* browser, nsISupports* document, PRUint32) {
  return entry("Mozilla::OnLoad", true, [&] { load(browser, document); });
}

nsresult CExtensionImpl::OnUnload(nsISupports*, nsISupports* document, PRUint32) {
  return entry("Mozilla::OnUnlo", true, [&] { unload(document); });
}

nsresult CExtensionImpl::OnActivate(nsISupports* browser, nsISupports* document, PRUint32) {
  return entry("Mozilla::OnActi", true, [&] { activate(browser, document); });
}

nsresult CExtensionImpl::OnDeactivate(PRUint32) {
  return entry("Mozilla::OnDeacti", true, [&] { deactivate(); });
}

nsresult CExtensionImpl::OnProfileLink(nsISupports* document, PRUint32, const nsAString& uri_in, nsAString& uri_out,
                                       PRInt32* found) {
  return entry("Mozilla::OnProfileLink", true,
               [&] { window_.quick_links().on_profile_link(document, uri_in, uri_out, found); });
}

nsresult CExtensionImpl::OnWindowLoad(nsISupports* browser, nsISupports* document, const nsAString& opener_uri,
                                      PRBool* handled) {
  return entry("Mozilla::OnWindowLoad", true, [&] { window_load(browser, document, opener_uri, handled); });
}

nsresult CExtensionImpl::OnWindowUnload(nsISupports* browser, nsISupports* document, PRUint32, PRBool* handled) {
  return entry("Mozilla::OnWindowUnload", true, [&] { window_unload(browser, document, handled); });
}

nsresult CExtensionImpl::OnDOMNodeModified(nsISupports* element, PRBool* has_controls) {
  return entry("Mozilla::OnDOMNodeModified", true, [&] { dom_node_modified(element, has_controls); });
}

nsresult CExtensionImpl::QuickLinkToProfileLink(const nsAString& uri_in, nsAString& uri_out) {
  return entry("Mozilla::QuickLinkToProfileLink", false,
               [&] { window_.quick_links().to_profile_link(uri_in, uri_out); });
}

// --- Window start and end ---------------------------------------------------------------------

void CExtensionImpl::initialize() {
  // Module paths are looked up only when tracing is on.
  if (tracecore::on()) {
    QV_TRACE(QV_LEVEL(09) "APP: %s", module_path(nullptr).c_str());
    QV_TRACE(QV_LEVEL(09) "DLL: %s", module_path(this_module()).c_str());
  }
  HWND top = qvext::windows::findTopLevel();
  // A top-level window found earlier is kept while it still exists.
  if (!is_window(top_level_)) top_level_ = as_handle(top);

  // A running message window means an earlier Initialize succeeded, so the Agent search and start
  // are skipped and only the flag is refreshed.
  if (!window_.message_window_alive()) {
    agent_window_ = as_handle(qvext::windows::find_agent_window());
    // Without the Agent there is nothing to talk to: the flag keeps its value.
    if (!is_window(agent_window_)) throw tracecore::com_error(NS_ERROR_UNEXPECTED);
    // A failed creation is traced by the window itself; the flag follows the Agent's window.
    (void)window_.start(top_level_, agent_window_);
  }
  // Set on every run that gets this far, so an Agent window that has since closed clears the flag.
  set_agent_present(is_window(agent_window_));
  QV_TRACE(QV_LEVEL(09) "done");
}

void CExtensionImpl::uninitialize() {
  QV_TRACE(QV_LEVEL(09) "start");
  window_.stop();
  // After the message window is gone the tracker forgets its active document, so a later entry
  // starts without one.
  window_.documents().clear_active_document();
  QV_TRACE(QV_LEVEL(09) "done");
}

// --- Documents --------------------------------------------------------------------------------

void CExtensionImpl::load(nsISupports* browser, nsISupports* document) {
  if (!browser) {
    QV_TRACE_ERROR("null webbrowser", NS_ERROR_INVALID_POINTER);
    return;
  }
  if (!document) {
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return;
  }
  // Only traced; nothing is recorded for the document here.
  qvext::documents::trace_document(QV_LEVEL(0A) "Loaded document ", document);
  // Recognition waits for activation.
  QV_TRACE("done");
}

void CExtensionImpl::unload(nsISupports* document) {
  if (!document) {
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return;
  }
  qvext::documents::trace_document(QV_LEVEL(0A) "Unload document", document);
  // Drops the document's tracker record and its cached page state.
  window_.unload(document);
  QV_TRACE("done");
}

// The verdict is not needed here; the entry answers NS_OK regardless.
void CExtensionImpl::activate(nsISupports* browser, nsISupports* document) { (void)window_.activate(browser, document); }

void CExtensionImpl::deactivate() { window_.deactivate(); }

bool CExtensionImpl::take_popup_event(nsISupports* browser, nsISupports* document, PRBool* handled) {
  // Answers no first, so every early return below leaves *handled false.
  if (handled) *handled = PR_FALSE;
  if (!browser) {
    QV_TRACE_ERROR("null webbrowser", NS_ERROR_INVALID_POINTER);
    return false;
  }
  if (!document) {
    QV_TRACE_ERROR("No current document", NS_ERROR_INVALID_POINTER);
    return false;
  }
  // The event counts only while an authentication popup of the browser's top-level window exists.
  window_handle_t popup = as_handle(qvext::windows::findPopupAuth(as_window(top_level_)));
  if (!is_window(popup)) {
    QV_TRACE(QV_LEVEL(04) "Skipped. ffTopWindow = %08X, hwndPopup = %X", handle_bits(top_level_), handle_bits(popup));
    return false;
  }
  if (handled) *handled = PR_TRUE;
  return true;
}

void CExtensionImpl::window_load(nsISupports* browser, nsISupports* document, const nsAString& opener_uri,
                                 PRBool* handled) {
  if (!take_popup_event(browser, document, handled)) return;
  std::u16string_view opener = xpcom::view_of(opener_uri);
  // The opener's address is traced like any document address: without its query part.
  QV_TRACE("asInURI = %s", qvext::dom::address_for_trace_utf8(opener).c_str());
  // The popup is marked with its opener's address before load traces it.
  window_.documents().mark_popup(document, opener);
  load(browser, document);
  QV_TRACE("done");
}

void CExtensionImpl::window_unload(nsISupports* browser, nsISupports* document, PRBool* handled) {
  if (!take_popup_event(browser, document, handled)) return;
  unload(document);  // its recorded address and the mirror go with it
}

void CExtensionImpl::dom_node_modified(nsISupports* element, PRBool* has_controls) {
  // The checks short-circuit: a null element is traced and the output pointer is neither examined
  // nor written.
  if (NS_FAILED(NSPTR(element)) || NS_FAILED(NSPTR(has_controls))) return;
  *has_controls = qvext::controls::document_has_controls(element) ? PR_TRUE : PR_FALSE;
}
