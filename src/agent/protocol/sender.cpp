/*
 * Implements the sender over the channel and the window system. Blocks, texts and relayed messages
 * all go through the channel to the Agent's window that connect recorded. Requester answers go
 * through reply, which relays through the channel or posts straight to a reply window in this
 * process. The fingers answer is kept in has_fingers_: connect clears it, and refresh_has_fingers
 * updates it only while connected.
 */
#include "agent/protocol/sender.h"

#include <atomic>
#include <optional>
#include <span>
#include <utility>

#include "tracecore/guard.h"
#include "tracecore/levels.h"
#include "tracecore/trace.h"

namespace ffagent_window {
namespace {

using serialization::StorageNamed::InMemStorageSpace::CInMemStorage;

// The status traced with the first unanswered fingers question in the process.
constexpr tracecore::status_t kTimeout = 0x800705B4u;

// The Agent's window gave no answer in time: an error the first time in the process, an
// ordinary line afterwards, as for a missing Agent.
std::atomic<bool> g_fingers_silent_reported{false};

}  // namespace

void agent_sender_t::connect(window_handle_t target, window_handle_t agent_window) noexcept {
  target_ = target;
  agent_window_ = agent_window;
  connected_ = true;
  has_fingers_ = false;  // a new message window asks anew
}

void agent_sender_t::disconnect() noexcept { connected_ = false; }

bool agent_sender_t::send_block(const CInMemStorage& storage, std::int32_t code) {
  CInMemStorage::block_t block;
  // A zero from serialize is a failure, and nothing reaches the channel then.
  if (storage.serialize(block) == 0) {
    QV_TRACE_ERROR("cannot serialize block", tracecore::status_failure);
    return false;
  }
  std::size_t length = 0;
  // The pointer and length come from the serialized block, which stays in scope until the channel
  // call below returns.
  const std::uint8_t* bytes = std::as_const(block).data(&length);
  return channel_.send_block(std::span<const std::uint8_t>(bytes, length), agent_window_,
                             windows_.messages().ffmemblock, std::uint32_t(code));
}

bool agent_sender_t::send_text(std::string_view text, std::uint32_t message, std::string_view name) {
  return channel_.send_text(text, agent_window_, message, name);
}

bool agent_sender_t::relay_to_agent(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam) {
  return channel_.relay_message(agent_window_, message, wparam, lparam);
}

void agent_sender_t::reply(window_handle_t reply_window, window_handle_t browser_window, std::uint32_t message,
                           std::int32_t result) {
  // The requester gets the browser window's top-level ancestor as wparam, even when the request
  // named a child window.
  const window_handle_t top = windows_.top_level_ancestor(browser_window);
  if (windows_.owned_by_this_process(reply_window)) {
    // Relayed, the Agent would deliver it with a send to this process while this thread waits
    // for the Agent's acknowledgement: both would wait for good. Posted, it waits for nobody.
    QV_TRACE(QV_LEVEL(04) "reply window [%p] is the browser's own: answered directly",
             reinterpret_cast<void*>(reply_window));
    (void)windows_.post_message(reply_window, message, top, result);
    return;
  }
  (void)channel_.relay_message(reply_window, message, std::uint32_t(top), std::uint32_t(result));
}

void agent_sender_t::reply_fillin(ffactions::fillin_request_t& request, std::int32_t result) {
  if (windows_.is_window(request.reply_window)) {
    reply(request.reply_window, request.browser_window, windows_.messages().fillin_reply, result);
  }
  request.set_idle();
}

void agent_sender_t::reply_checklogon(ffactions::check_request_t& request, std::int32_t result) {
  if (windows_.is_window(request.reply_window)) {
    reply(request.reply_window, request.browser_window, windows_.messages().checklogon_reply, result);
  } else {
    QV_TRACE(QV_LEVEL(0E) "checklogonrequest: reply window [%p] does not exist.",
             reinterpret_cast<void*>(request.reply_window));
  }
  request.set_answered();
}

bool agent_sender_t::refresh_has_fingers() {
  // Before connect and after disconnect, the kept answer is returned and nothing is sent.
  if (!connected_) return has_fingers_;
  if (!windows_.is_window(agent_window_)) {
    // With no live Agent window the answer is true, and that value is kept for later calls.
    has_fingers_ = true;
    return has_fingers_;
  }
  const std::optional<std::intptr_t> answer =
      windows_.send_to_other_program(agent_window_, windows_.messages().has_fingers, 0, 0);
  // On a timeout has_fingers_ keeps its previous value, so a silent Agent does not change the
  // answer.
  if (answer) {
    has_fingers_ = *answer != 0;
  } else if (!g_fingers_silent_reported.exchange(true)) {
    QV_TRACE_ERROR("QVAgent did not answer WM_QV_AGENT_HASFINGERS in time", kTimeout);
  } else {
    QV_TRACE(QV_LEVEL(04) "QVAgent did not answer WM_QV_AGENT_HASFINGERS in time");
  }
  return has_fingers_;
}

}  // namespace ffagent_window
