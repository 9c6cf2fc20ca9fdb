// A channel to the Agent that records the text transfers it is asked for instead of making
// them; the Agent is "running" while `agent` is not 0.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "agent/channel/agent_channel.h"

namespace qvtest {

class recording_channel_t final : public agent_channel::channel_t {
 public:
  struct text_t {
    std::string text;
    agent_channel::window_handle_t target;
    std::uint32_t message;
    std::string name;
  };
  agent_channel::window_handle_t agent = 0x1234;
  bool throw_on_send = false;
  std::vector<text_t> texts;

  agent_channel::window_handle_t find_agent_window() override { return agent; }
  std::uint32_t relay_message(agent_channel::window_handle_t, std::uint32_t, std::uint32_t,
                              std::uint32_t) override {
    return 0;
  }
  bool send_text(std::string_view text, agent_channel::window_handle_t target, std::uint32_t message,
                 std::string_view name) override {
    if (throw_on_send) throw std::runtime_error("payload mapping");
    texts.push_back({std::string(text), target, message, std::string(name)});
    return true;
  }
  bool send_block(std::span<const std::uint8_t>, agent_channel::window_handle_t, std::uint32_t,
                  std::uint32_t) override {
    return false;
  }
  agent_channel::received_block_t read_block_from_agent() override { return {}; }
};

}  // namespace qvtest
