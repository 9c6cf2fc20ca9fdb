// How long one transfer may keep the browser's thread waiting. Every window of the browser runs
// on that thread, so a wait without a bound would freeze all of them when another process holds
// the channel's mutex or the Agent stops answering. A transfer that runs out of time fails
// alone, with an error trace; the next one tries again.
//
// The mutex: a transfer holds it for well under a millisecond (a block written, a signal, an
// acknowledgement), so three seconds means another process is holding it on purpose or is
// stuck. Three seconds also stays below the five after which the system calls a window that
// takes no messages "not responding", so a held mutex makes the browser pause, never hang.
//
// The acknowledgement: the Agent takes the block, reads its payload and, for a relayed message,
// delivers it to its window before it acknowledges. Fifteen seconds (three times the system's
// five for a hung window) lets a busy Agent (one paging back in after a long idle, or delivering
// to a window that is slow but not hung) finish, and is half of the thirty seconds after which
// a frozen browser is no longer a pause.
#pragma once

#include <cstdint>
#include <string_view>

namespace agent_channel {

struct channel_waits_t {
  std::uint32_t mutex_ms = 3000;
  std::uint32_t acknowledgement_ms = 15000;
  friend bool operator==(const channel_waits_t&, const channel_waits_t&) = default;
};

inline constexpr channel_waits_t kChannelWaits{};

// The environment variable through which tests shorten both waits: "MUTEX_MS,ACK_MS".
inline constexpr char kChannelWaitsVariable[] = "QV_CHANNEL_WAITS_MS";

// The waits `text` ("MUTEX_MS,ACK_MS", decimal) asks for. Each is taken only when it is shorter
// than the one of `defaults`: the setting can shorten a wait, never lengthen it. Text that does
// not read as two numbers leaves the defaults.
channel_waits_t shortened_waits(std::string_view text, channel_waits_t defaults = kChannelWaits) noexcept;

}  // namespace agent_channel
