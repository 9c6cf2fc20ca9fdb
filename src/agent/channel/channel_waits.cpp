/*
 * Reads the test setting for the two channel waits: the text is split at its first comma into two
 * decimal numbers, and each wait is capped by its default.
 */
#include "agent/channel/channel_waits.h"

#include <algorithm>
#include <charconv>

namespace agent_channel {
namespace {

// Leading signs or spaces, trailing characters and values that overflow 32 bits all fail.
bool whole_number(std::string_view text, std::uint32_t& out) noexcept {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

channel_waits_t shortened_waits(std::string_view text, channel_waits_t defaults) noexcept {
  const std::size_t comma = text.find(',');
  std::uint32_t mutex_ms = 0, ack_ms = 0;
  if (comma == std::string_view::npos || !whole_number(text.substr(0, comma), mutex_ms) ||
      !whole_number(text.substr(comma + 1), ack_ms))
    return defaults;
  // With "5000,200", mutex_ms becomes 3000 and ack_ms stays 200.
  return {std::min(mutex_ms, defaults.mutex_ms), std::min(ack_ms, defaults.acknowledgement_ms)};
}

}  // namespace agent_channel
