// The component's side of the link to the Agent process: finding the Agent's window, the four
// kinds of transfer through the shared buffer, and reading the block the Agent leaves for the
// component. Portable: window handles and message numbers cross it as integers, so the
// protocol and the handlers built on it are tested natively with a recording channel.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/window_handle.h"

namespace agent_channel {

using platform::window_handle_t;

// Bytes received from the Agent. They may carry credentials (the profile of a fill-in), so
// the buffer is wiped when the holder lets go of it.
class received_block_t {
 public:
  received_block_t() = default;
  explicit received_block_t(std::vector<std::uint8_t> bytes) noexcept : bytes_(std::move(bytes)) {}
  received_block_t(const received_block_t&) = delete;
  received_block_t& operator=(const received_block_t&) = delete;
  received_block_t(received_block_t&& other) noexcept;
  received_block_t& operator=(received_block_t&& other) noexcept;
  ~received_block_t() { wipe(); }

  std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
  bool empty() const noexcept { return bytes_.empty(); }
  void wipe() noexcept;

 private:
  std::vector<std::uint8_t> bytes_;
};

class channel_t {
 public:
  virtual ~channel_t() = default;

  // The Agent's top-level window, or 0 when it is not running (traced).
  virtual window_handle_t find_agent_window() = 0;

  // Kind 1: the Agent delivers the message to `target` and hands back its result; 0 when the
  // transfer did not take place.
  virtual std::uint32_t relay_message(window_handle_t target, std::uint32_t message,
                                      std::uint32_t wparam, std::uint32_t lparam) = 0;

  // Kind 2: `text` travels in its own mapping, `name` in the buffer. True when the payload
  // mapping was created; the outcome of the handshake itself is only traced.
  virtual bool send_text(std::string_view text, window_handle_t target, std::uint32_t message,
                         std::string_view name) = 0;

  // Kind 3: a serialized storage with its block code. True when the payload mapping was
  // created.
  virtual bool send_block(std::span<const std::uint8_t> block, window_handle_t target,
                          std::uint32_t message, std::uint32_t code) = 0;

  // The block the Agent left for the component before its request message, or an empty block.
  virtual received_block_t read_block_from_agent() = 0;
};

// A channel with no Agent behind it: finds no window and sends nothing. For a component (or a
// tool) that runs without the Agent.
class no_agent_channel_t final : public channel_t {
 public:
  window_handle_t find_agent_window() override { return 0; }
  std::uint32_t relay_message(window_handle_t, std::uint32_t, std::uint32_t, std::uint32_t) override { return 0; }
  bool send_text(std::string_view, window_handle_t, std::uint32_t, std::string_view) override { return false; }
  bool send_block(std::span<const std::uint8_t>, window_handle_t, std::uint32_t, std::uint32_t) override {
    return false;
  }
  received_block_t read_block_from_agent() override { return {}; }
};

}  // namespace agent_channel
