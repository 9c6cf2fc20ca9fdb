// What the message window needs of the windowing system, behind one narrow interface so that
// the protocol (dispatch, replies, creation and destruction steps) is plain logic over integers
// and is tested natively with a recording fake. The Win32 implementation is
// window_system_win32.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/window_handle.h"

namespace ffagent_window {

using platform::window_handle_t;

class ffcomm_t;

// The registered window messages of the protocol, each registered once per process.
struct registered_messages_t {
  std::uint32_t agent_request = 0;        // "WM_QV_AGENT_REQUEST"
  std::uint32_t action_request = 0;       // "WM_QV_ACTIONREQUEST_FRHOOK"
  std::uint32_t hook_ffwm = 0;            // "WM_QV_HOOK_FFWM"
  std::uint32_t menu_command = 0;         // "QV_FBICONMENU_COMMAND"
  std::uint32_t menu_request = 0;         // "QV_FBICONMENU_REQUEST"
  std::uint32_t ffmemblock = 0;           // "WM_QV_AGENT_FFMEMBLOCK"
  std::uint32_t agent_manifest = 0;       // "WM_QV_AGENT_MANIFEST"
  std::uint32_t spawn_flm = 0;            // "WM_QV_AGENT_SPAWN_FLM"
  std::uint32_t spawn_dashboard = 0;      // "WM_QV_AGENT_SPAWN_DASHBOARD"
  std::uint32_t spawn_help = 0;           // "WM_QV_AGENT_SPAWN_HELP"
  std::uint32_t has_fingers = 0;          // "WM_QV_AGENT_HASFINGERS"
  std::uint32_t fillin_reply = 0;         // "WM_QV_FBVIEW_FILLINREPLY"
  std::uint32_t checklogon_reply = 0;     // "WM_QV_FBVIEW_CHECKLOGONREPLY"
  std::uint32_t gavatar_activation = 0;   // "WM_QV_AGENT_GAVATAR_ACTIVATION"
};

// The names of registered_messages_t's members, in member order.
inline constexpr const wchar_t* kRegisteredMessageNames[] = {
    L"WM_QV_AGENT_REQUEST",       L"WM_QV_ACTIONREQUEST_FRHOOK",   L"WM_QV_HOOK_FFWM",
    L"QV_FBICONMENU_COMMAND",     L"QV_FBICONMENU_REQUEST",        L"WM_QV_AGENT_FFMEMBLOCK",
    L"WM_QV_AGENT_MANIFEST",      L"WM_QV_AGENT_SPAWN_FLM",        L"WM_QV_AGENT_SPAWN_DASHBOARD",
    L"WM_QV_AGENT_SPAWN_HELP",    L"WM_QV_AGENT_HASFINGERS",       L"WM_QV_FBVIEW_FILLINREPLY",
    L"WM_QV_FBVIEW_CHECKLOGONREPLY", L"WM_QV_AGENT_GAVATAR_ACTIVATION",
};

// The system messages the protocol looks at.
namespace wm {
inline constexpr std::uint32_t create = 0x0001;
inline constexpr std::uint32_t destroy = 0x0002;
inline constexpr std::uint32_t activate = 0x0006;
inline constexpr std::uint32_t showwindow = 0x0018;
inline constexpr std::uint32_t setcursor = 0x0020;
inline constexpr std::uint32_t windowposchanged = 0x0047;
inline constexpr std::uint32_t nchittest = 0x0084;
}  // namespace wm

// A browser-window message that the Agent's hook forwarded ("WM_QV_HOOK_FFWM"): four 32-bit
// words whatever the width of the process.
struct forwarded_message_t {
  std::uint32_t window = 0;
  std::uint32_t message = 0;
  std::uint32_t wparam = 0;
  std::uint32_t lparam = 0;
  friend bool operator==(const forwarded_message_t&, const forwarded_message_t&) = default;
};

// Window properties.
inline constexpr wchar_t kThisProperty[] = L"QVMAX_This";          // message window: its ffcomm_t
inline constexpr wchar_t kHookLoadedProperty[] = L"QVMAX_HkLoaded";  // browser window: 1
inline constexpr wchar_t kClientProperty[] = L"QVMAX_FFClient";    // browser window: the message window
// The forwarded message when "WM_QV_HOOK_FFWM" comes without a record, on the message window.
inline constexpr const wchar_t* kForwardedProperties[] = {L"QVMAX_cw_hWnd", L"QVMAX_cw_uMsg", L"QVMAX_cw_wParam",
                                                          L"QVMAX_cw_lParam"};

inline constexpr wchar_t kMessageWindowClass[] = L"QV_LocalAgentFF";

class window_system_t {
 public:
  virtual ~window_system_t() = default;

  virtual const registered_messages_t& messages() = 0;
  // Whether the handle names a live window (0 never does).
  virtual bool is_window(window_handle_t window) = 0;
  // The window itself, or the first ancestor that is not a child window.
  virtual window_handle_t top_level_ancestor(window_handle_t window) = 0;
  // The calling thread's active window (0: none), which may be another of the thread's
  // top-level windows than the browser window, or a window that one owns (an open prompt).
  virtual window_handle_t active_window() = 0;
  // How a window reads in a trace line.
  virtual std::string describe(window_handle_t window) = 0;
  // The calling thread's last error, as the system reports it.
  virtual std::uint32_t last_error() = 0;

  // Registers the message window's class once in this module; false when that failed.
  virtual bool register_class() = 0;
  // Creates the message-only window for `owner` (WM_CREATE reaches owner.window_procedure and
  // records the handle); 0 on failure.
  virtual window_handle_t create_message_window(ffcomm_t& owner) = 0;
  virtual void destroy_window(window_handle_t window) = 0;

  virtual bool set_property(window_handle_t window, const wchar_t* name, std::uintptr_t value) = 0;
  virtual std::uintptr_t get_property(window_handle_t window, const wchar_t* name) = 0;
  virtual void remove_property(window_handle_t window, const wchar_t* name) = 0;

  // A message to a window that another program owns and that was found by its name: the answer,
  // or nothing when none came within the bound (the window's thread is hung, or takes its time
  // on purpose).
  virtual std::optional<std::intptr_t> send_to_other_program(window_handle_t window, std::uint32_t message,
                                                             std::uintptr_t wparam, std::intptr_t lparam) = 0;
  virtual bool post_message(window_handle_t window, std::uint32_t message, std::uintptr_t wparam,
                            std::intptr_t lparam) = 0;
  virtual std::intptr_t default_procedure(window_handle_t window, std::uint32_t message, std::uintptr_t wparam,
                                          std::intptr_t lparam) = 0;

  // Whether the message being handled was sent by code on this thread: neither posted nor sent
  // from another thread or process. Only such a sender can have put a pointer into it that is
  // valid here; anyone on the desktop can post or send the same message.
  virtual bool sent_from_this_thread() = 0;
  // Whether the window belongs to this process.
  virtual bool owned_by_this_process(window_handle_t window) = 0;
};

}  // namespace ffagent_window
