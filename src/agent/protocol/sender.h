// What the handlers of the Agent's requests send, and nothing else: storage blocks and texts to
// the Agent's window, the answers to a fill-in or check requester, messages the Agent relays or
// acts on, and the enrolled-fingers question. The handlers never see the channel or the window
// system, so a handler cannot reach past its job into the transport.
//
// One sender per browser window, for the window's whole life. It knows whom to send to while the
// message window lives (connect, at its creation; disconnect, when it goes); in between, every
// send fails and the fingers question is not asked.
#pragma once

#include <cstdint>
#include <string_view>

#include "agent/channel/agent_channel.h"
#include "agent/protocol/window_system.h"
#include "agent/storage/in_mem_storage.h"
#include "agent/storage/message_records.h"

namespace ffagent_window {

class agent_sender_t {
 public:
  // Both must outlive the sender.
  agent_sender_t(agent_channel::channel_t& channel, window_system_t& windows) noexcept
      : channel_(channel), windows_(windows) {}
  agent_sender_t(const agent_sender_t&) = delete;
  agent_sender_t& operator=(const agent_sender_t&) = delete;

  // The message window of `target` (the browser's top-level window) is made, towards the Agent's
  // window; and it is gone.
  void connect(window_handle_t target, window_handle_t agent_window) noexcept;
  void disconnect() noexcept;

  // Whether the message window has been made (or its making is under way).
  bool connected() const noexcept { return connected_; }
  // The browser's top-level window, the Agent's window.
  window_handle_t target() const noexcept { return target_; }
  window_handle_t agent_window() const noexcept { return agent_window_; }
  const registered_messages_t& messages() { return windows_.messages(); }
  bool agent_window_live() { return windows_.is_window(agent_window_); }

  // A storage to the Agent's window with its block code (kind 3, "WM_QV_AGENT_FFMEMBLOCK").
  bool send_block(const serialization::StorageNamed::InMemStorageSpace::CInMemStorage& storage, std::int32_t code);
  // A text to the Agent's window with a registered message (kind 2).
  bool send_text(std::string_view text, std::uint32_t message, std::string_view name);
  // A message the Agent acts on (the dashboard, the help topic).
  bool relay_to_agent(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam);
  // Relays the fill-in result to the request's reply window, when that window still lives; the
  // record is idle afterwards either way.
  void reply_fillin(ffactions::fillin_request_t& request, std::int32_t result);
  // The same for a check request; the record is answered afterwards either way.
  void reply_checklogon(ffactions::check_request_t& request, std::int32_t result);

  // Asks the Agent whether the user has enrolled fingers and keeps the answer: true when there
  // is no Agent window to ask, the last answer when the Agent's window gives none in time.
  // Without a message window nothing is asked.
  bool refresh_has_fingers();
  bool has_fingers() const noexcept { return has_fingers_; }

 private:
  // Answers a requester: through the Agent, or directly when the reply window is this
  // process's own (the Agent would send to a thread that waits for the Agent).
  void reply(window_handle_t reply_window, window_handle_t browser_window, std::uint32_t message,
             std::int32_t result);

  agent_channel::channel_t& channel_;
  window_system_t& windows_;
  window_handle_t target_ = 0;
  window_handle_t agent_window_ = 0;
  bool connected_ = false;
  bool has_fingers_ = false;
};

}  // namespace ffagent_window
