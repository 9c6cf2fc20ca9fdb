/*
 * Moving leaves the source empty, and assignment wipes the block it replaces before taking the new
 * bytes.
 */
#include "agent/channel/agent_channel.h"

#include "platform/secret.h"

namespace agent_channel {

received_block_t::received_block_t(received_block_t&& other) noexcept : bytes_(std::move(other.bytes_)) {
  other.bytes_.clear();
}

received_block_t& received_block_t::operator=(received_block_t&& other) noexcept {
  if (this != &other) {
    wipe();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

void received_block_t::wipe() noexcept {
  // The whole capacity is wiped, not only the size, since bytes past the size may still hold
  // earlier content.
  platform::secure_wipe(bytes_.data(), bytes_.capacity());
  bytes_.clear();
}

}  // namespace agent_channel
