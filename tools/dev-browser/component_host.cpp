#include "component_host.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <atomic>

#include "include_extension/windows/AgentWindow_win32.h"
#include "step_clock.h"

namespace devbrowser {
namespace {

// The component names its message window on the browser window with this property.
constexpr wchar_t kClientProperty[] = L"QVMAX_FFClient";
// The printing at 405 compares against this class name spelled out, so both must stay the same.
constexpr wchar_t kStandInClass[] = L"DevBrowserStandInClient";

// The messages of the forwarding, registered once per process like the component's.
struct messages_t {
  // Registered names give the same message number in every process, so these match the numbers the
  // component registers.
  UINT hook_ffwm = ::RegisterWindowMessageW(L"WM_QV_HOOK_FFWM");
  UINT agent_request = ::RegisterWindowMessageW(L"WM_QV_AGENT_REQUEST");
  UINT action_request = ::RegisterWindowMessageW(L"WM_QV_ACTIONREQUEST_FRHOOK");
};
const messages_t& messages() {
  // A function-local static registers the messages once, on first use.
  static const messages_t m;
  return m;
}

// What "WM_QV_HOOK_FFWM" points to: the forwarded message as four 32-bit words, whatever the
// width of the process.
struct forwarded_record_t {
  // Every value is cast to 32 bits, so the record has the same layout in 32-bit and 64-bit
  // processes.
  std::uint32_t window, message, wparam, lparam;
};

std::uint64_t g_agent_messages = 0;
// Atomic because reply_proc increments it on the reply thread while replies_received may read it
// from another.
std::atomic<std::uint64_t> g_replies{0};

// One of this program's browser windows (any of them: each has a component of its own).
bool is_browser_window(HWND window) {
  DWORD process = 0;
  // True only for an existing window of this process whose class is the browser class.
  if (!window || !::IsWindow(window) || !::GetWindowThreadProcessId(window, &process)) return false;
  wchar_t cls[64] = {};
  ::GetClassNameW(window, cls, 64);
  return process == ::GetCurrentProcessId() && std::wstring(cls) == L"MozillaUIWindowClass";
}

constexpr wchar_t kReplyClass[] = L"DevBrowserReplyWindow";

// The reply window's procedure: prints each reply of the component as it arrives.
LRESULT CALLBACK reply_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  static const UINT fillin_reply = ::RegisterWindowMessageW(L"WM_QV_FBVIEW_FILLINREPLY");
  static const UINT check_reply = ::RegisterWindowMessageW(L"WM_QV_FBVIEW_CHECKLOGONREPLY");
  if (message == fillin_reply || message == check_reply) {
    // wParam carries the window the reply names and lParam its code.
    const bool from_browser = is_browser_window(reinterpret_cast<HWND>(wparam));
    std::printf("reply %s code=%d window=%s\n", message == fillin_reply ? "WM_QV_FBVIEW_FILLINREPLY" : "WM_QV_FBVIEW_CHECKLOGONREPLY",
                int(lparam), from_browser ? "browser" : "other");
    std::fflush(stdout);
    ++g_replies;
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// The browser window's procedure: forwards what it receives, as the Agent's hook does in the
// real browser, then handles it as any window would.
const char* agent_message_name(UINT message) {
  // Only these two messages are named and printed; every other forwarded message returns nullptr
  // and goes unreported.
  const messages_t& m = messages();
  if (message == m.agent_request) return "WM_QV_AGENT_REQUEST";
  if (message == m.action_request) return "WM_QV_ACTIONREQUEST_FRHOOK";
  return nullptr;
}

// The class of a window, or "none" for no window.
std::string class_of(HWND window) {
  char cls[64] = "none";
  // A null window keeps "none".
  if (window) ::GetClassNameA(window, cls, sizeof cls);
  return cls;
}

// The browser window's procedure: forwards what it receives, as the Agent's hook does in the
// real browser, then handles it as any window would. An Agent message forwarded to the
// component's own window is printed once it has been handled (the stand-in prints its own).
LRESULT CALLBACK browser_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const messages_t& m = messages();
  HWND client = static_cast<HWND>(::GetPropW(window, kClientProperty));
  // WM_QV_HOOK_FFWM itself is not forwarded, so forwarding cannot feed itself; nothing is sent
  // once the client window is gone.
  if (client && message != m.hook_ffwm && ::IsWindow(client)) {
    // SendMessageW waits until the client has handled the message, so the record on this stack
    // stays valid for that whole time.
    forwarded_record_t record{std::uint32_t(reinterpret_cast<std::uintptr_t>(window)), std::uint32_t(message),
                              std::uint32_t(wparam), std::uint32_t(lparam)};
    ::SendMessageW(client, m.hook_ffwm, 0, reinterpret_cast<LPARAM>(&record));
    if (const char* name = agent_message_name(message)) {
      ++g_agent_messages;
      const std::string cls = class_of(client);
      if (cls != "DevBrowserStandInClient") {
        std::printf("forwarded %s wParam=0x%X lParam=0x%X to %s\n", name, unsigned(wparam), unsigned(lparam),
                    cls.c_str());
        std::fflush(stdout);
      }
    }
  }
  // After forwarding, every message is still handled as an ordinary window would handle it.
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// The stand-in message window: prints the Agent's messages that reach it.
LRESULT CALLBACK stand_in_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Without a record in lParam the message is handled by default.
  if (message == messages().hook_ffwm && lparam) {
    const auto* record = reinterpret_cast<const forwarded_record_t*>(lparam);
    if (const char* name = agent_message_name(record->message)) {
      bool from_browser = is_browser_window(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(record->window)));
      std::printf("client got %s window=%s wParam=0x%X lParam=0x%X\n", name, from_browser ? "browser" : "other",
                  unsigned(record->wparam), unsigned(record->lparam));
      std::fflush(stdout);
    }
    // Each forwarded record is answered 0, whether or not it was an Agent message.
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

void ensure_class(const wchar_t* name, WNDPROC procedure = ::DefWindowProcW) {
  WNDCLASSW wc{};
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  // A class already registered in this module is left as it is, so the first procedure given for a
  // name wins.
  if (::GetClassInfoW(instance, name, &wc)) return;
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  ::RegisterClassW(&wc);
}

HWND make(const wchar_t* cls, const wchar_t* title, DWORD style, DWORD ex_style, HWND parent, int x, int y, int w,
          int h) {
  ensure_class(cls);
  return ::CreateWindowExW(ex_style, cls, title, style, x, y, w, h, parent, nullptr, ::GetModuleHandleW(nullptr),
                           nullptr);
}

// Handles the next message of this thread's queue, when one waits, as one step of the thread
// (step_clock.h); messages that other threads and processes sent are delivered while the queue
// is looked at, and count with it.
bool handle_next_message() {
  const stopwatch_t watch;
  MSG msg;
  // PM_REMOVE takes the message off the queue; checking the queue also delivers messages that
  // other threads sent, even when it returns false.
  const bool got = ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
  if (got) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  // The step text is built only when needed; a peek that found nothing still records the time
  // spent delivering sent messages.
  record_step(watch.elapsed_ms(), [&] { return got ? message_text(msg) : std::string("messages sent to this thread"); });
  return got;
}

}  // namespace

void print_rv(const char* step, nsresult rv) { std::printf("%s rv=0x%08X\n", step, unsigned(rv)); }

component_host_t::component_host_t() = default;

// Component instances are released first; the reply thread is then asked to stop with WM_CLOSE and
// joined.
component_host_t::~component_host_t() {
  release_component();
  if (reply_thread_.joinable()) {
    // When the reply window could not be made, the thread has already returned and is only joined.
    if (HWND w = reply_window_.load()) ::PostMessageW(w, WM_CLOSE, 0, 0);
    reply_thread_.join();
  }
}

HWND component_host_t::component_window() const {
  HWND top = top_level();
  if (!top) return nullptr;
  HWND client = static_cast<HWND>(::GetPropW(top, kClientProperty));
  return client && ::IsWindow(client) ? client : nullptr;
}

HWND component_host_t::reply_window() {
  // The thread starts once; later calls return its window, which is null after the thread has
  // ended.
  if (reply_thread_.joinable()) return reply_window_.load();
  platform::win32::unique_handle ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!ready) return nullptr;
  // The lambda gets the raw event handle; `ready` stays open until the wait below ends.
  reply_thread_ = std::thread([this, event = ready.get()] {
    ensure_class(kReplyClass, &reply_proc);
    platform::win32::unique_window window(::CreateWindowExW(0, kReplyClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                                            ::GetModuleHandleW(nullptr), nullptr));
    // The handle is stored before the event is set, so the caller reads it after the wait; on
    // failure it reads null.
    reply_window_ = window.get();
    ::SetEvent(event);
    if (!window) return;
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      // The posted WM_CLOSE is caught here, and the loop ends, instead of being dispatched.
      if (msg.message == WM_CLOSE && msg.hwnd == window.get()) break;
      ::DispatchMessageW(&msg);
    }
    // The window is released as the lambda ends, on the thread that created it, as Win32 requires
    // for destroying a window.
    reply_window_ = nullptr;
  });
  ::WaitForSingleObject(ready.get(), 10000);
  return reply_window_.load();
}

std::uint64_t component_host_t::replies_received() noexcept { return g_replies.load(); }

std::unique_ptr<component_host_t::browser_window_t> component_host_t::make_window(const std::string& name) {
  // The browser class is registered here with its forwarding procedure before make would register
  // it with the default one.
  ensure_class(L"MozillaUIWindowClass", &browser_window_proc);
  auto window = std::make_unique<browser_window_t>();
  window->name = name;
  // Cascades new windows by 30 pixels; the ninth window is back at 40,40, because the offset runs
  // from 0 to 210 and repeats.
  const int offset = 30 * static_cast<int>(windows_.size() % 8);
  window->top.reset(make(L"MozillaUIWindowClass", L"Development browser", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, nullptr,
                         40 + offset, 40 + offset, 900, 640));
  if (!window->top) return nullptr;
  RECT client{};
  ::GetClientRect(window->top.get(), &client);
  // The content window fills the client area below a 60-pixel strip at the top.
  window->content = make(L"MozillaContentWindowClass", L"", WS_CHILD | WS_VISIBLE, 0, window->top.get(), 0, 60,
                         client.right, client.bottom - 60);
  // The window that draws the page inside the content window.
  if (window->content)
    make(L"MozillaWindowClass", L"", WS_CHILD | WS_VISIBLE, 0, window->content, 0, 0, client.right, client.bottom - 60);
  // Only the top and content windows are required; the page window's result is not checked.
  if (!window->content) return nullptr;
  return window;
}

component_host_t::browser_window_t* component_host_t::find_window(const std::string& name) const {
  for (const auto& w : windows_)
    if (w->name == name) return w.get();
  return nullptr;
}

bool component_host_t::create_windows() {
  auto window = make_window("main");
  if (!window) return false;
  std::printf("windows top=%p content=%p\n", static_cast<void*>(window->top.get()), static_cast<void*>(window->content));
  // The main window becomes current here, and load needs it: it returns false without a current
  // window.
  current_ = window.get();
  windows_.push_back(std::move(window));
  return true;
}

bool component_host_t::open_window(const std::string& name) {
  // Window names must be nonempty and unique.
  if (name.empty() || find_window(name)) {
    std::printf("error: window: '%s' is no new window name\n", name.c_str());
    return false;
  }
  if (!factory_) {
    std::printf("error: window: no component factory\n");
    return false;
  }
  auto window = make_window(name);
  if (!window) {
    std::printf("error: window: cannot create the browser windows\n");
    return false;
  }
  std::printf("window %s top=%p\n", name.c_str(), static_cast<void*>(window->top.get()));
  const stopwatch_t watch;
  // Each new window gets its own instance from the factory that load obtained.
  const nsresult rv = factory_->CreateInstance(nullptr, IQVAgentClient::kIID, getter_AddRefs(window->client));
  record_step(watch.elapsed_ms(), [&] { return name + ": CreateInstance"; });
  print_rv("CreateInstance", rv);
  // The window is kept and made current even when CreateInstance failed; only the result says so.
  current_ = window.get();
  windows_.push_back(std::move(window));
  // Handles whatever messages the new instance caused before the command returns.
  pump();
  return NS_SUCCEEDED(rv) && current_->client;
}

bool component_host_t::select_window(const std::string& name) {
  browser_window_t* window = find_window(name);
  if (!window) {
    std::printf("error: select-window: no window '%s'\n", name.c_str());
    return false;
  }
  current_ = window;
  // As the user brings the window to the front: it is the foreground window again.
  ::SetForegroundWindow(window->top.get());
  pump();
  std::printf("window %s selected\n", name.c_str());
  return true;
}

bool component_host_t::close_window(const std::string& name) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w->name == name; });
  if (it == windows_.end()) {
    std::printf("error: close-window: no window '%s'\n", name.c_str());
    return false;
  }
  // The instance is released before the window is erased from the list.
  release_client(**it);
  // Closing the current window leaves no current window until another is selected.
  if (current_ == it->get()) current_ = nullptr;
  windows_.erase(it);
  pump();
  std::printf("window %s closed\n", name.c_str());
  return true;
}

const std::string& component_host_t::window_name() const noexcept {
  // A static empty string keeps the returned reference valid when no window is current.
  static const std::string none;
  return current_ ? current_->name : none;
}

void component_host_t::release_client(browser_window_t& window) {
  if (!window.client) return;
  // Detaching keeps the smart pointer from releasing a second time; the printed count is what
  // Release returns.
  IQVAgentClient* raw = window.client.detach();
  const stopwatch_t watch;
  const unsigned count = raw->Release();
  record_step(watch.elapsed_ms(), [&] { return window.name + ": Release"; });
  std::printf("Release count=%u\n", count);
}

bool component_host_t::load(const std::filesystem::path& dll) {
  library_.reset(::LoadLibraryW(dll.c_str()));
  std::printf("LoadLibrary %s\n", library_ ? "ok" : "failed");
  if (!library_) return false;
  // Goes through void* to turn the FARPROC into the entry point's type.
  auto entry = reinterpret_cast<nsGetModuleProc>(reinterpret_cast<void*>(::GetProcAddress(library_.get(), "NSGetModule")));
  std::printf("GetProcAddress(NSGetModule) %s\n", entry ? "ok" : "failed");
  if (!entry) return false;
  nsresult rv = entry(nullptr, nullptr, getter_AddRefs(module_));
  print_rv("NSGetModule", rv);
  if (NS_FAILED(rv) || !module_) return false;
  rv = module_->GetClassObject(nullptr, qvagentclient::kClassID, nsIFactory::kIID, getter_AddRefs(factory_));
  print_rv("GetClassObject", rv);
  if (NS_FAILED(rv) || !factory_) return false;
  // Requires create_windows first: without a current window no instance is made.
  if (!current_) return false;
  rv = factory_->CreateInstance(nullptr, IQVAgentClient::kIID, getter_AddRefs(current_->client));
  print_rv("CreateInstance", rv);
  return NS_SUCCEEDED(rv) && current_->client;
}

void component_host_t::release_component() {
  // Instances go first, then the factory, then the module is asked whether it can unload, and the
  // library is freed last.
  for (auto& window : windows_) release_client(*window);
  factory_ = nullptr;
  if (module_) {
    PRBool can_unload = PR_FALSE;
    module_->CanUnload(nullptr, &can_unload);
    std::printf("CanUnload=%d\n", int(can_unload));
    module_ = nullptr;
  }
  library_.reset();
}

void component_host_t::drop_reference() {
  if (!current_ || !current_->client) {
    std::printf("error: drop-reference: no component\n");
    return;
  }
  // Releases the current window's instance without recording a step; the window itself stays open.
  IQVAgentClient* raw = current_->client.detach();
  std::printf("Release count=%u\n", unsigned(raw->Release()));
  PRBool can_unload = PR_FALSE;
  if (module_) module_->CanUnload(nullptr, &can_unload);
  std::printf("CanUnload=%d\n", int(can_unload));
  std::fflush(stdout);
}

bool component_host_t::open_prompt() {
  if (!current_) return false;
  auto& prompt = current_->prompt;
  // The dialog is owned by the current top window.
  prompt.reset(make(L"MozillaDialogClass", L"Authentication Required", WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE,
                    WS_EX_DLGMODALFRAME, current_->top.get(), 200, 200, 360, 180));
  if (prompt) make(L"MozillaWindowClass", L"", WS_CHILD | WS_VISIBLE, 0, prompt.get(), 0, 0, 360, 180);
  return bool(prompt);
}

void component_host_t::close_prompt() {
  if (current_) current_->prompt.reset();
}

bool component_host_t::open_agent_window() {
  // A window whose class and title are both kAgentWindowName; it is not created visible.
  agent_.reset(make(qvext::windows::kAgentWindowName, qvext::windows::kAgentWindowName, WS_OVERLAPPED, 0, nullptr, 0,
                    0, 10, 10));
  return bool(agent_);
}

void component_host_t::close_agent_window() { agent_.reset(); }

bool component_host_t::open_stand_in_client() {
  if (!current_) return false;
  ensure_class(kStandInClass, &stand_in_proc);
  auto& client = current_->stand_in_client;
  client.reset(::CreateWindowExW(0, kStandInClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr));
  if (!client) return false;
  return ::SetPropW(current_->top.get(), kClientProperty, client.get()) != FALSE;
}

void component_host_t::close_stand_in_client() {
  if (!current_) return;
  HWND top = current_->top.get();
  if (::GetPropW(top, kClientProperty) == current_->stand_in_client.get()) ::RemovePropW(top, kClientProperty);
  current_->stand_in_client.reset();
}

void component_host_t::pump() {
  // Handles messages until the queue is empty.
  while (handle_next_message()) {
  }
}

bool component_host_t::pump_until(std::uint32_t ms, const std::function<bool()>& done) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    // One message at a time, so that a wait ends at the message that ended it and the next
    // message is left for the next step.
    while (handle_next_message()) {
      // `done` is checked after every message, so the wait ends at the message that satisfied it;
      // without `done` the wait lasts the full time.
      if (done && done()) return true;
    }
    if (done && done()) return true;
    // Unsigned subtraction keeps the elapsed time right across a GetTickCount wrap; with ms 500
    // and 200 elapsed, the next wait is at most 300.
    const DWORD elapsed = ::GetTickCount() - start;
    if (elapsed >= ms) return false;
    // Wakes for posted, sent and input messages alike; sent messages from other processes
    // are delivered by the next pump.
    ::MsgWaitForMultipleObjectsEx(0, nullptr, ms - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

std::uint64_t component_host_t::agent_messages_forwarded() noexcept { return g_agent_messages; }

std::string component_host_t::marks() const {
  HWND top = top_level();
  if (!top) return "no browser window";
  HWND client = static_cast<HWND>(::GetPropW(top, kClientProperty));
  // The property's value is printed as a number, 0 when it is not set.
  const auto hook_loaded = reinterpret_cast<std::uintptr_t>(::GetPropW(top, L"QVMAX_HkLoaded"));
  return "QVMAX_FFClient=" + class_of(client) + " QVMAX_HkLoaded=" + std::to_string(hook_loaded);
}

}  // namespace devbrowser
