// The browser's side of the component: its windows, the library loaded by path, and the
// component created exactly as the engine creates it (NSGetModule, the factory for the class
// ID, QueryInterface for IQVAgentClient). Every call made through it is printed.
//
// The browser window also plays the part of the Agent's hook inside the browser process: every
// message it receives is forwarded to the component's message window (the window named by its
// "QVMAX_FFClient" property) as "WM_QV_HOOK_FFWM" with a forwarded-message record (four 32-bit
// words: window, message, wParam, lParam), so that an Agent process posting to the browser
// window reaches the component.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "xpcom/IQVAgentClient.h"
#include "platform/win32_raii.h"
#include "xpcom/nsCOMPtr.h"
#include "xpcom/nsIFactory.h"
#include "xpcom/nsIModule.h"

namespace devbrowser {

// Prints a call's result the one way every step prints it: "<step> rv=0x%08X".
void print_rv(const char* step, nsresult rv);

class component_host_t {
 public:
  component_host_t();
  ~component_host_t();
  component_host_t(const component_host_t&) = delete;
  component_host_t& operator=(const component_host_t&) = delete;

  // Creates the first browser window, "main" ("MozillaUIWindowClass"), and its content window.
  bool create_windows();
  // Loads the library and creates the component of the first browser window; prints each
  // step's result.
  bool load(const std::filesystem::path& dll);
  // Another browser window with a component of its own, as the browser makes one per window;
  // later steps act on it. Prints "window NAME top=HEX" and "CreateInstance rv=...".
  bool open_window(const std::string& name);
  // Makes the named browser window the one later steps act on, and brings it to the front.
  bool select_window(const std::string& name);
  // Releases the named window's component (printing the count Release returns) and destroys
  // the window, as closing a browser window does; no window is selected afterwards when it was.
  bool close_window(const std::string& name);
  // The name of the window steps act on ("" when none is).
  const std::string& window_name() const noexcept;
  // Releases every window's component (printing the count each Release returns) and the
  // module.
  void release_component();
  // Releases only this program's reference to the component, as a page's script may make the
  // browser do while the component is busy: prints "Release count=N" and then whether the
  // module could be unloaded now ("CanUnload=N"), which it can only once nothing of the
  // component is alive. The library stays loaded.
  void drop_reference();

  IQVAgentClient* client() const noexcept { return current_ ? current_->client.get() : nullptr; }
  HWND top_level() const noexcept { return current_ ? current_->top.get() : nullptr; }
  HWND content() const noexcept { return current_ ? current_->content : nullptr; }

  // A prompt as the browser shows it: caption, modal frame, owned by the browser window.
  bool open_prompt();
  void close_prompt();
  // The Agent's window in this process, for runs without a separate Agent.
  bool open_agent_window();
  void close_agent_window();
  // A message window of this program standing in for the component's own, for runs of the
  // forwarding without a component that creates one: the browser window's "QVMAX_FFClient"
  // names it, and every Agent message forwarded to it is printed as
  // "client got <message> window=<browser|other> wParam=0x%X lParam=0x%X".
  bool open_stand_in_client();
  void close_stand_in_client();

  // The component's message window: the window the browser window's "QVMAX_FFClient" names,
  // or null.
  HWND component_window() const;
  // A message window of this program on a thread of its own that takes the component's replies
  // to the Agent's requests ("WM_QV_FBVIEW_FILLINREPLY", "WM_QV_FBVIEW_CHECKLOGONREPLY") and
  // prints each as "reply <message> code=<lParam> window=<browser|other>". Its own thread, so
  // that a reply arrives while this thread is still inside the component. Created on first use;
  // null when it cannot be.
  HWND reply_window();
  // How many replies it has taken so far.
  static std::uint64_t replies_received() noexcept;

  // Handles the window messages that are waiting.
  static void pump();
  // Handles window messages for up to ms milliseconds, or until done() answers true (asked
  // after every message); true when done() did.
  static bool pump_until(std::uint32_t ms, const std::function<bool()>& done);
  // How many of the Agent's messages ("WM_QV_AGENT_REQUEST", "WM_QV_ACTIONREQUEST_FRHOOK")
  // the browser window has forwarded to a live message window so far.
  static std::uint64_t agent_messages_forwarded() noexcept;
  // The browser window's marks as the component leaves them: the class of the window its
  // "QVMAX_FFClient" property names ("none" without one) and its "QVMAX_HkLoaded" value.
  std::string marks() const;

 private:
  // One browser window with its component.
  struct browser_window_t {
    std::string name;
    platform::win32::unique_window top;
    HWND content = nullptr;
    platform::win32::unique_window prompt;
    platform::win32::unique_window stand_in_client;
    nsCOMPtr<IQVAgentClient> client;
  };
  // Creates a browser window's windows (the first at the usual place, later ones offset).
  std::unique_ptr<browser_window_t> make_window(const std::string& name);
  browser_window_t* find_window(const std::string& name) const;
  // Releases the window's component, printing "Release count=N".
  static void release_client(browser_window_t& window);

  platform::win32::unique_module library_;
  nsCOMPtr<nsIModule> module_;
  nsCOMPtr<nsIFactory> factory_;
  // In the order they were opened; the library outlives every component in them.
  std::vector<std::unique_ptr<browser_window_t>> windows_;
  browser_window_t* current_ = nullptr;
  platform::win32::unique_window agent_;
  // The reply window's thread owns the window; closing it ends the thread.
  std::atomic<HWND> reply_window_{nullptr};
  std::thread reply_thread_;
};

}  // namespace devbrowser
