// The channel to the Agent over Win32 kernel objects: the shared buffer of the N name set
// guarded by its mutex and two events, payload mappings beside it for the duration of one
// transfer, and the Agent's block in "BLOCK_TO_FF".
//
//   auto channel = agent_channel::make_win32_channel();
//   channel->send_block(block, channel->find_agent_window(), message, 6);
//
// A transfer waits for the mutex and for the Agent's acknowledgement within the bounds of
// channel_waits.h, and for the end of the Agent's process: a held mutex, an Agent that stops
// answering and an Agent that dies each fail that transfer alone, with an error trace. Transfers
// go only to an Agent whose window passes the checks of agent_identity_win32.h.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "agent/channel/agent_channel.h"
#include "agent/channel/channel_waits.h"
#include "platform/win32_raii.h"

namespace agent_channel {

// The waits of this process: the defaults, shortened by the environment variable
// kChannelWaitsVariable when it asks for shorter ones (read once).
channel_waits_t process_channel_waits();

std::shared_ptr<channel_t> make_win32_channel(channel_waits_t waits = process_channel_waits());

namespace win32 {

// A wide kernel-object name from the name table (char16_t and wchar_t are both UTF-16 here).
inline const wchar_t* wide_name(std::u16string_view name) noexcept {
  return reinterpret_cast<const wchar_t*>(name.data());
}

// The Agent's window or null: the first window of the Agent's class and title whose process
// passes the checks of agent_identity_win32.h. A window that fails them is traced once, as an
// error naming the reason, and passed over. No window at all is traced as the error "QVAgent
// not running" the first time in the process and with marker 0x04 afterwards; a failed lookup
// for another reason as the error "No access to QvAgent".
HWND find_agent_window();

// The process-wide "first time" of the not-running traces starts again (for tests that
// check the first trace of a process in a process that has already seen one).
void reset_missing_reports() noexcept;

// A mapping the component creates for one transfer, mapped whole for writing.
struct payload_mapping_t {
  platform::win32::unique_handle mapping;
  platform::win32::unique_view view;
  std::size_t size = 0;
  std::span<std::uint8_t> bytes() const noexcept { return {static_cast<std::uint8_t*>(view.get()), size}; }
};

// Creates the named mapping with the channel's owner, group, ACL and label. Nothing (traced)
// when any step but the label fails, and when a mapping of that name exists already: whoever
// made it could read, or has sized, what the component would write into it.
std::optional<payload_mapping_t> create_payload_mapping(std::u16string_view name, std::size_t size);

// The channel mutex, created with its security and label or, when creation is denied, opened.
// Null (traced) when neither works.
platform::win32::unique_handle obtain_channel_mutex();

// The bytes a mapped view of another process's mapping really spans (a whole number of pages);
// 0 when the address is not mapped.
std::size_t mapped_view_size(const void* view) noexcept;

}  // namespace win32
}  // namespace agent_channel
