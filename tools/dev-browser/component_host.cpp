#include "component_host.h"

#include <cstdio>

#include "include_extension/windows/AgentWindow_win32.h"

namespace devbrowser {
namespace {

void ensure_class(const wchar_t* name) {
  WNDCLASSW wc{};
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  if (::GetClassInfoW(instance, name, &wc)) return;
  wc.lpfnWndProc = ::DefWindowProcW;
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

}  // namespace

void print_rv(const char* step, nsresult rv) { std::printf("%s rv=0x%08X\n", step, unsigned(rv)); }

component_host_t::component_host_t() = default;

component_host_t::~component_host_t() { release_component(); }

bool component_host_t::create_windows() {
  top_.reset(make(L"MozillaUIWindowClass", L"Development browser", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, nullptr, 40,
                  40, 900, 640));
  if (!top_) return false;
  RECT client{};
  ::GetClientRect(top_.get(), &client);
  content_ = make(L"MozillaContentWindowClass", L"", WS_CHILD | WS_VISIBLE, 0, top_.get(), 0, 60, client.right,
                  client.bottom - 60);
  // The window that draws the page inside the content window.
  if (content_) make(L"MozillaWindowClass", L"", WS_CHILD | WS_VISIBLE, 0, content_, 0, 0, client.right, client.bottom - 60);
  std::printf("windows top=%p content=%p\n", static_cast<void*>(top_.get()), static_cast<void*>(content_));
  return content_ != nullptr;
}

bool component_host_t::load(const std::filesystem::path& dll) {
  library_.reset(::LoadLibraryW(dll.c_str()));
  std::printf("LoadLibrary %s\n", library_ ? "ok" : "failed");
  if (!library_) return false;
  auto entry = reinterpret_cast<nsGetModuleProc>(reinterpret_cast<void*>(::GetProcAddress(library_.get(), "NSGetModule")));
  std::printf("GetProcAddress(NSGetModule) %s\n", entry ? "ok" : "failed");
  if (!entry) return false;
  nsresult rv = entry(nullptr, nullptr, getter_AddRefs(module_));
  print_rv("NSGetModule", rv);
  if (NS_FAILED(rv) || !module_) return false;
  rv = module_->GetClassObject(nullptr, qvagentclient::kClassID, nsIFactory::kIID, getter_AddRefs(factory_));
  print_rv("GetClassObject", rv);
  if (NS_FAILED(rv) || !factory_) return false;
  rv = factory_->CreateInstance(nullptr, IQVAgentClient::kIID, getter_AddRefs(client_));
  print_rv("CreateInstance", rv);
  return NS_SUCCEEDED(rv) && client_;
}

void component_host_t::release_component() {
  if (client_) {
    IQVAgentClient* raw = client_.detach();
    std::printf("Release count=%u\n", unsigned(raw->Release()));
  }
  factory_ = nullptr;
  if (module_) {
    PRBool can_unload = PR_FALSE;
    module_->CanUnload(nullptr, &can_unload);
    std::printf("CanUnload=%d\n", int(can_unload));
    module_ = nullptr;
  }
  library_.reset();
}

bool component_host_t::open_prompt() {
  prompt_.reset(make(L"MozillaDialogClass", L"Authentication Required", WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE,
                     WS_EX_DLGMODALFRAME, top_.get(), 200, 200, 360, 180));
  if (prompt_) make(L"MozillaWindowClass", L"", WS_CHILD | WS_VISIBLE, 0, prompt_.get(), 0, 0, 360, 180);
  return bool(prompt_);
}

void component_host_t::close_prompt() { prompt_.reset(); }

bool component_host_t::open_agent_window() {
  agent_.reset(make(qvext::windows::kAgentWindowName, qvext::windows::kAgentWindowName, WS_OVERLAPPED, 0, nullptr, 0,
                    0, 10, 10));
  return bool(agent_);
}

void component_host_t::close_agent_window() { agent_.reset(); }

void component_host_t::pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

}  // namespace devbrowser
