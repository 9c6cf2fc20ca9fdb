// A channel to the Agent that records every transfer it is asked for instead of making it, and
// hands out a prepared "BLOCK_TO_FF"; the Agent is "running" while `agent` is not 0.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "agent/channel/agent_channel.h"
#include "platform/window_handle.h"

namespace qvtest {

using platform::window_handle_t;

struct fake_channel_t final : agent_channel::channel_t {
  struct relay_t {
    window_handle_t target;
    std::uint32_t message, wparam, lparam;
    friend bool operator==(const relay_t&, const relay_t&) = default;
  };
  struct block_t {
    std::vector<std::uint8_t> bytes;
    window_handle_t target;
    std::uint32_t message, code;
  };
  struct text_t {
    std::string text;
    window_handle_t target;
    std::uint32_t message;
    std::string name;
  };

  window_handle_t agent = 0;
  std::vector<std::uint8_t> block_to_ff;  // what the next read hands out
  bool send_fails = false;                // storage blocks find the channel held
  bool throw_on_send = false;             // texts fail as a payload mapping that cannot be made
  int reads = 0;
  std::vector<relay_t> relays;
  std::vector<block_t> blocks;
  std::vector<text_t> texts;

  window_handle_t find_agent_window() override { return agent; }
  std::uint32_t relay_message(window_handle_t target, std::uint32_t message, std::uint32_t wparam,
                              std::uint32_t lparam) override {
    relays.push_back({target, message, wparam, lparam});
    return 1;
  }
  bool send_text(std::string_view text, window_handle_t target, std::uint32_t message,
                 std::string_view name) override {
    if (throw_on_send) throw std::runtime_error("payload mapping");
    texts.push_back({std::string(text), target, message, std::string(name)});
    return true;
  }
  bool send_block(std::span<const std::uint8_t> block, window_handle_t target, std::uint32_t message,
                  std::uint32_t code) override {
    if (send_fails) return false;
    blocks.push_back({std::vector<std::uint8_t>(block.begin(), block.end()), target, message, code});
    return true;
  }
  agent_channel::received_block_t read_block_from_agent() override {
    ++reads;
    return agent_channel::received_block_t(block_to_ff);
  }
};

}  // namespace qvtest
