// ffcomm_t: the component's end of the Agent protocol for one browser window. It owns the hidden
// message window through which the Agent (by way of its hook in the browser) and the feedback
// icon reach the component, looks up what arrives there in the table of handler slots
// (qvagent_callbacks) and runs the row's handler, answers the icon's questions from the page
// queries (page_callbacks), and drives the feedback display's life with the window's. The
// handlers send through the window's agent_sender_t; the protocol tells the sender whom to send
// to while the window lives.
//
// Portable: windows, messages and parameters are integers; the windowing system and the
// channel are interfaces (window_system.h, agent/channel/agent_channel.h).
//
// Anyone on the desktop can post or send the message window's messages. So a forwarded-message
// record is read only from a sender on this thread (the Agent's hook, which runs inside the
// browser's thread), and icon-menu commands are taken only from the icon itself
// (run_icon_command). Every call into the object holds what the handlers run on (the owner's
// hold) for its length: a handler may run a page's script or a nested message loop that ends
// the window or drops the browser's last reference.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "agent/channel/agent_channel.h"
#include "agent/protocol/callbacks.h"
#include "agent/protocol/sender.h"
#include "agent/protocol/window_system.h"
#include "agent/settings/product_flags.h"
#include "agent/storage/message_records.h"
#include "vocabulary/feedback_display.h"
#include "vocabulary/window_vocabulary.h"

namespace ffagent_window {

// Icon-menu commands ("QV_FBICONMENU_COMMAND").
using vocabulary::menu_command;
using enum vocabulary::menu_command;

// "QV_FBICONMENU_REQUEST" questions.
inline constexpr std::intptr_t kMenuRequestStateWord = 3;
inline constexpr std::intptr_t kMenuRequestPageTrained = 4;

// The icon menu's state word: T page trained, F fingers enrolled, P untrained password-change
// screen; bit 0x01 T, 0x02 F, 0x04 personal mode, 0x80 workgroup, managed installation or kiosk
// logon, 0x40 P on an untrained page, 0x10 and 0x20 always.
std::uint32_t menu_state_word(const agent_settings::product_flags_t& flags, bool trained, bool fingers,
                              bool password_change) noexcept;

class ffcomm_t final {
 public:
  // What the message window works with; every part outlives it. `hold_owner` keeps what the
  // handlers run on alive for one call (null: nothing to keep).
  struct parts_t {
    agent_channel::channel_t& channel;  // the blocks the Agent leaves with its notices
    window_system_t& windows;
    agent_sender_t& sender;
    vocabulary::feedback_display_t& feedback;
    const ffactions::qvagent_callbacks& requests;
    page_callbacks& pages;
    const agent_settings::product_flags_t& flags;
    std::function<std::shared_ptr<void>()> hold_owner;
  };

  explicit ffcomm_t(parts_t parts);
  ~ffcomm_t();
  ffcomm_t(const ffcomm_t&) = delete;
  ffcomm_t& operator=(const ffcomm_t&) = delete;

  // The message window's procedure for everything the class procedure hands on.
  std::intptr_t window_procedure(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);

  // An icon-menu command (or the icon's double click, 29011) from the icon itself, which calls
  // it directly on this thread: the one way such commands reach the handlers.
  void run_icon_command(std::int32_t command);

  // Creates the message window for the browser's top-level window, towards the Agent's window.
  // False (traced) when the Agent's window is not live, the class or window cannot be made, or
  // the feedback display cannot be created; in the last case the window stays without the
  // browser window's properties and without the announcement to the Agent.
  bool create_window(window_handle_t target, window_handle_t agent_window) noexcept;
  // Takes the properties off the browser window, destroys the feedback display and the
  // message window.
  void destroy_window() noexcept;
  // Whether the message window exists and is a live window.
  bool window_alive();
  // Announces the browser window to the Agent (block code 6) when no announcement has gone
  // through yet: one that found the channel's mutex held or its payload taken is tried again at
  // the next activation.
  void retry_announcement();

  // Called by the class procedure: the window this object owns is born, or is going.
  void attach_window(window_handle_t window) noexcept { message_window_ = window; }
  void detach_window() noexcept { message_window_ = 0; }

  window_handle_t message_window() const noexcept { return message_window_; }
  window_handle_t target_window() const noexcept { return target_; }
  window_handle_t agent_window() const noexcept { return agent_window_; }

  // The icon menu's state word for the active page.
  std::uint32_t menu_state_word();

  // What the handlers run on, kept for the length of one call into this object.
  std::shared_ptr<void> hold_for_call();

 private:
  // A forwarded message, and whether it came as a record from a sender on this thread.
  struct forwarded_t {
    forwarded_message_t message;
    bool from_this_thread = false;
  };
  void dispatch(const forwarded_t& forwarded);
  void on_agent_request(std::int32_t notice);
  void on_action_request(std::uint32_t argument, std::intptr_t request);
  bool read_forwarded(std::intptr_t lparam, forwarded_t& out);
  bool announce();

  parts_t parts_;
  window_handle_t agent_window_ = 0;
  window_handle_t target_ = 0;
  window_handle_t message_window_ = 0;
  bool announced_ = false;
  bool closing_ = false;
};

}  // namespace ffagent_window
