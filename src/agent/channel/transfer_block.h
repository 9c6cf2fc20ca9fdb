// The transfer blocks the component writes at the start of the Agent's shared buffer, the
// payloads beside them, and the reading of the block the Agent leaves for the component. Every
// writer works on a bounds-checked span and refuses rather than writes past it; the reader
// trusts no length word it did not check against the bytes it was given.
//
//   std::array<std::uint8_t, 32> head{};
//   write_relay_block(head, {.sender_pid = pid, .target = w, .message = m, .wparam = 1});
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "agent/channel/agent_channel.h"

namespace agent_channel {

enum transfer_kind : std::uint32_t {
  kind_relay = 1,  // a window message the Agent delivers; it writes the result back
  kind_text = 2,   // text in "QVTEMPLATE", a name in the buffer
  kind_block = 3,  // a storage block in "BLOCK_TO_QV"
};

inline constexpr std::size_t relay_block_size = 32;
inline constexpr std::size_t relay_result_offset = 28;
inline constexpr std::size_t text_head_size = 16;
inline constexpr std::size_t storage_block_size = 20;
// The length word in front of a storage block in a payload mapping and in "BLOCK_TO_FF".
inline constexpr std::size_t length_word_size = 4;

// What one transfer block says. Window handles and message numbers travel as their low 32
// bits.
struct transfer_t {
  std::uint32_t kind = 0;
  std::uint32_t sender_pid = 0;
  std::uint32_t target = 0;
  std::uint32_t message = 0;
  std::uint32_t wparam = 0;  // kind 1
  std::uint32_t lparam = 0;  // kind 1
  std::uint32_t result = 0;  // kind 1
  std::string name;          // kind 2
  std::uint32_t code = 0;    // kind 3
  friend bool operator==(const transfer_t&, const transfer_t&) = default;
};

struct relay_fields_t {
  std::uint32_t sender_pid = 0;
  window_handle_t target = 0;
  std::uint32_t message = 0;
  std::uint32_t wparam = 0;
  std::uint32_t lparam = 0;
};

// Each writer returns the number of bytes written, or 0 (and writes nothing) when the block
// does not fit into `out`.
std::size_t write_relay_block(std::span<std::uint8_t> out, const relay_fields_t& f) noexcept;
// The name and one NUL byte follow the 16-byte head.
std::size_t write_text_block(std::span<std::uint8_t> out, std::uint32_t sender_pid, window_handle_t target,
                             std::uint32_t message, std::string_view name) noexcept;
std::size_t write_storage_block(std::span<std::uint8_t> out, std::uint32_t sender_pid, window_handle_t target,
                                std::uint32_t message, std::uint32_t code) noexcept;

inline std::size_t text_block_size(std::string_view name) noexcept { return text_head_size + name.size() + 1; }

// Payloads: the text and one NUL byte; a storage block behind its length word.
inline std::size_t text_payload_size(std::string_view text) noexcept { return text.size() + 1; }
inline std::size_t block_payload_size(std::size_t block_length) noexcept { return block_length + length_word_size; }
std::size_t write_text_payload(std::span<std::uint8_t> out, std::string_view text) noexcept;
std::size_t write_block_payload(std::span<std::uint8_t> out, std::span<const std::uint8_t> block) noexcept;

// The block at the start of a buffer as the Agent reads it; nothing for an unknown kind or a
// block cut short (a kind-2 name without its NUL inside the buffer).
std::optional<transfer_t> read_transfer_block(std::span<const std::uint8_t> buffer);

// The bytes behind a length word: the payload of "BLOCK_TO_QV" and the content of
// "BLOCK_TO_FF". Nothing when fewer than four bytes are given or the word claims more bytes
// than follow it.
std::optional<std::span<const std::uint8_t>> length_prefixed_bytes(std::span<const std::uint8_t> view) noexcept;

// The Agent's block for the component, copied out of the mapped view of "BLOCK_TO_FF". A length
// word that claims more than the view holds is refused with an error trace and gives an empty
// block: the Agent's word is never trusted to say how far the component may read.
received_block_t read_agent_block(std::span<const std::uint8_t> view);

}  // namespace agent_channel
