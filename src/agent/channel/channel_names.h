// The names of the kernel objects the component and the Agent share. Three sets of the same
// shape exist, one per channel letter; the component uses only the N set, the other two are
// kept so that every name the Agent may know stays in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace agent_channel {

struct name_set_t {
  std::u16string_view mutex;         // guards the shared buffer
  std::u16string_view ack_event;     // the Agent sets it when it has taken a block
  std::u16string_view ready_event;   // the component sets it when a block is in the buffer
  std::u16string_view buffer;        // the shared buffer mapping
  std::uint32_t buffer_size;         // the size the Agent is known to choose
  std::u16string_view text_payload;  // kind 2: the text beside the buffer
  std::u16string_view block_payload; // kind 3: the storage block beside the buffer
  std::u16string_view agent_block;   // a storage block from the Agent
};

inline constexpr name_set_t names_a{u"QVMAX_AIPC_MUTEX", u"QVMAX_AIPC_BUFFER_READY", u"QVMAX_AIPC_DATA_READY",
                                    u"QVMAX_AIPC_BUFFER", 4096, u"QVTEMPLATE", u"BLOCK_TO_QV", u"BLOCK_TO_FF"};
inline constexpr name_set_t names_b{u"QVMAX_BIPC_MUTEX", u"QVMAX_BIPC_BUFFER_READY", u"QVMAX_BIPC_DATA_READY",
                                    u"QVMAX_BIPC_BUFFER", 4096, u"QVTEMPLATE", u"BLOCK_TO_QV", u"BLOCK_TO_FF"};
inline constexpr name_set_t names_n{u"QVMAX_NIPC_MUTEX", u"QVMAX_NIPC_BUFFER_READY", u"QVMAX_NIPC_DATA_READY",
                                    u"QVMAX_NIPC_BUFFER", 4096, u"QVTEMPLATE", u"BLOCK_TO_QV", u"BLOCK_TO_FF"};

// The set every transfer uses.
inline constexpr const name_set_t& channel_names = names_n;

// Class and title of the Agent's top-level window.
inline constexpr std::u16string_view agent_window_name = u"Corvantis Pro Agent";

}  // namespace agent_channel
