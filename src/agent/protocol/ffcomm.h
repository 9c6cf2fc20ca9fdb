// ffcomm_t: the component's end of the Agent protocol. It owns the hidden message window
// through which the Agent (by way of its hook in the browser) and the feedback icon reach the
// component, turns what arrives there into calls of the handler slots (qvagent_callbacks) and
// answers the icon's questions from the page queries (page_callbacks); a derived class
// implements both. It also holds the senders the handlers use: storage blocks and texts to the
// Agent, replies relayed to the requester, the enrolled-fingers query.
//
// Portable: windows, messages and parameters are integers; the windowing system and the
// channel are interfaces (window_system.h, agent/channel/agent_channel.h).
//
// Anyone on the desktop can post or send the message window's messages. So a forwarded-message
// record is read only from a sender on this thread (the Agent's hook, which runs inside the
// browser's thread), icon-menu commands are taken only from the icon itself (run_icon_command),
// and a reply window of the browser's own process is answered directly, never through the
// Agent. Every call into the object holds it, and what its handlers run on (hold_owner), for
// its length: a handler may run a page's script or a nested message loop that ends the window
// or drops the browser's last reference.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "agent/channel/agent_channel.h"
#include "agent/protocol/callbacks.h"
#include "agent/protocol/window_system.h"
#include "agent/settings/product_flags.h"
#include "agent/storage/in_mem_storage.h"
#include "agent/storage/message_records.h"
#include "vocabulary/window_vocabulary.h"

namespace ffagent_window {

using product_flags_source_t = std::function<agent_settings::product_flags_t()>;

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

// The names the traces give the Agent's notices and action requests.
const char* notice_name(std::int32_t notice) noexcept;
const char* action_request_name(std::intptr_t request) noexcept;

class ffcomm_t : public ffactions::qvagent_callbacks,
                 public page_callbacks,
                 public std::enable_shared_from_this<ffcomm_t> {
 public:
  struct links_t {
    std::shared_ptr<agent_channel::channel_t> channel;
    std::shared_ptr<window_system_t> windows;
    std::shared_ptr<feedback_link_t> feedback;
    product_flags_source_t product_flags;  // null: every flag false
  };

  explicit ffcomm_t(links_t links);
  ~ffcomm_t() override;
  ffcomm_t(const ffcomm_t&) = delete;
  ffcomm_t& operator=(const ffcomm_t&) = delete;

  // The message window's procedure for everything the class procedure hands on.
  virtual std::intptr_t window_procedure(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);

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
  bool has_fingers() const noexcept { return has_fingers_; }

  // --- Senders the handlers use --------------------------------------------------------------
  // A storage to the Agent's window with its block code (kind 3, "WM_QV_AGENT_FFMEMBLOCK").
  bool send_block(const serialization::StorageNamed::InMemStorageSpace::CInMemStorage& storage,
                  std::int32_t code);
  // A text to the Agent's window with a registered message (kind 2).
  bool send_text(std::string_view text, std::uint32_t message, std::string_view name);
  // Relays the fill-in result to the request's reply window, when that window still lives; the
  // record is idle afterwards either way.
  void reply_fillin(ffactions::fillin_request_t& request, std::int32_t result);
  // The same for a check request; the record is answered afterwards either way.
  void reply_checklogon(ffactions::check_request_t& request, std::int32_t result);
  // Asks the Agent whether the user has enrolled fingers and keeps the answer; true when there
  // is no Agent window to ask, the last answer when the Agent's window gives none in time.
  bool refresh_has_fingers();
  // The icon menu's state word for the active page.
  std::uint32_t menu_state_word();

 protected:
  agent_channel::channel_t& channel() noexcept { return *links_.channel; }
  window_system_t& windows() noexcept { return *links_.windows; }
  // What the handlers run on besides this object (the component that owns it), kept alive for
  // the length of one call into this object; null when there is nothing to keep.
  virtual std::shared_ptr<void> hold_owner() { return nullptr; }

 private:
  // This object and its owner, held for one call; the owner is let go first.
  struct call_hold_t {
    std::shared_ptr<ffcomm_t> self;
    std::shared_ptr<void> owner;
  };
  call_hold_t hold_for_call();
  // A forwarded message, and whether it came as a record from a sender on this thread.
  struct forwarded_t {
    forwarded_message_t message;
    bool from_this_thread = false;
  };
  void dispatch(const forwarded_t& forwarded);
  void on_agent_request(std::int32_t notice);
  void on_action_request(std::uint32_t argument, std::intptr_t request);
  void run_menu_command(std::intptr_t command);
  bool read_forwarded(std::intptr_t lparam, forwarded_t& out);
  bool announce();
  // Answers a requester: through the Agent, or directly when the reply window is this
  // process's own (the Agent would send to a thread that waits for the Agent).
  void reply(window_handle_t reply_window, window_handle_t browser_window, std::uint32_t message,
             std::int32_t result);

  links_t links_;
  window_handle_t agent_window_ = 0;
  window_handle_t target_ = 0;
  window_handle_t message_window_ = 0;
  bool has_fingers_ = false;
  bool announced_ = false;
  bool closing_ = false;
};

}  // namespace ffagent_window
