/*
 * Writes the transfer blocks and payloads field by field through a byte_writer over the caller's
 * span, and reads them back through a byte_reader whose every read is checked. Each writer checks
 * the full size before its first write, so a span is either written whole or left untouched.
 * read_agent_block copies the Agent's length-prefixed block out of the mapped view and traces why
 * when the word does not fit.
 */
#include "agent/channel/transfer_block.h"

#include <cstdio>
#include <vector>

#include "platform/bytes.h"
#include "tracecore/trace.h"

namespace agent_channel {
namespace {

[[maybe_unused]] constexpr char kTraceSource[] = "agent/Channel.cpp";

// Window handles are significant in their low 32 bits; that is what travels.
std::uint32_t handle32(window_handle_t w) noexcept { return static_cast<std::uint32_t>(w); }

// Handed to status_from_last_error as the code when the Agent's length word is refused.
constexpr std::uint32_t kErrorInvalidData = 13;

}  // namespace

std::size_t write_relay_block(std::span<std::uint8_t> out, const relay_fields_t& f) noexcept {
  // The full 32 bytes are checked first, so a short span gets nothing rather than half a block.
  if (out.size() < relay_block_size) return 0;
  platform::byte_writer w(out);
  // Eight 32-bit words, 32 bytes: kind, pid, reserved, target, message, wparam, lparam and result,
  // the last at offset 28 (relay_result_offset).
  w.u32(kind_relay);
  w.u32(f.sender_pid);
  // Reserved word, written as zero; the reader requires it to be present but ignores its value.
  w.u32(0);
  w.u32(handle32(f.target));
  w.u32(f.message);
  w.u32(f.wparam);
  w.u32(f.lparam);
  w.u32(0);  // the Agent writes the result here
  return w.position();
}

std::size_t write_text_block(std::span<std::uint8_t> out, std::uint32_t sender_pid, window_handle_t target,
                             std::uint32_t message, std::string_view name) noexcept {
  // Example: name "ab" needs 16 + 2 + 1 = 19 bytes; the reader ends the name at its first NUL.
  const std::size_t size = text_block_size(name);
  if (out.size() < size) return 0;
  platform::byte_writer w(out);
  w.u32(kind_text);
  w.u32(sender_pid);
  w.u32(handle32(target));
  w.u32(message);
  w.bytes(name);
  w.u8(0);
  return w.position();
}

std::size_t write_storage_block(std::span<std::uint8_t> out, std::uint32_t sender_pid, window_handle_t target,
                                std::uint32_t message, std::uint32_t code) noexcept {
  if (out.size() < storage_block_size) return 0;
  platform::byte_writer w(out);
  // Five words, 20 bytes; unlike the relay block there is no reserved word after the pid.
  w.u32(kind_block);
  w.u32(sender_pid);
  w.u32(handle32(target));
  w.u32(message);
  w.u32(code);
  return w.position();
}

std::size_t write_text_payload(std::span<std::uint8_t> out, std::string_view text) noexcept {
  // Example: "hi" needs 3 bytes, the two characters and the NUL.
  if (out.size() < text_payload_size(text)) return 0;
  platform::byte_writer w(out);
  w.bytes(text);
  w.u8(0);
  return w.position();
}

std::size_t write_block_payload(std::span<std::uint8_t> out, std::span<const std::uint8_t> block) noexcept {
  // A block larger than the 32-bit length word can describe is refused like a short span; example:
  // a 10-byte block needs 14 bytes.
  if (block.size() > 0xFFFFFFFFu || out.size() < block_payload_size(block.size())) return 0;
  platform::byte_writer w(out);
  w.u32(static_cast<std::uint32_t>(block.size()));
  w.bytes(block.data(), block.size());
  return w.position();
}

// Any field running past the buffer gives nothing, never a partly filled transfer.
std::optional<transfer_t> read_transfer_block(std::span<const std::uint8_t> buffer) {
  platform::byte_reader r(buffer);
  transfer_t t;
  auto kind = r.u32();
  auto pid = r.u32();
  if (!kind || !pid) return std::nullopt;
  t.kind = *kind;
  t.sender_pid = *pid;
  switch (t.kind) {
    case kind_relay: {
      auto reserved = r.u32(), target = r.u32(), message = r.u32(), wparam = r.u32(), lparam = r.u32(),
           result = r.u32();
      if (!reserved || !target || !message || !wparam || !lparam || !result) return std::nullopt;
      t.target = *target;
      t.message = *message;
      t.wparam = *wparam;
      t.lparam = *lparam;
      t.result = *result;
      return t;
    }
    case kind_text: {
      auto target = r.u32(), message = r.u32();
      if (!target || !message) return std::nullopt;
      t.target = *target;
      t.message = *message;
      // The NUL is searched for only in what follows the 16-byte head, never past the end of the
      // buffer.
      const auto rest = buffer.subspan(r.position());
      std::size_t end = 0;
      while (end < rest.size() && rest[end] != 0) ++end;
      // No NUL inside the buffer means the name is cut short, so the block is refused.
      if (end == rest.size()) return std::nullopt;
      t.name.assign(reinterpret_cast<const char*>(rest.data()), end);
      return t;
    }
    case kind_block: {
      auto target = r.u32(), message = r.u32(), code = r.u32();
      if (!target || !message || !code) return std::nullopt;
      t.target = *target;
      t.message = *message;
      t.code = *code;
      return t;
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::span<const std::uint8_t>> length_prefixed_bytes(std::span<const std::uint8_t> view) noexcept {
  platform::byte_reader r(view);
  auto length = r.u32();
  if (!length) return std::nullopt;
  return r.bytes(*length);
}

received_block_t read_agent_block(std::span<const std::uint8_t> view) {
  auto bytes = length_prefixed_bytes(view);
  if (!bytes) {
    // The message is built only when tracing is on; the empty result is returned either way.
    if (tracecore::on()) {
      char text[120];
      // The two refusals are told apart: fewer than four bytes, or a word larger than what follows
      // it (example: word 100 over a 50-byte view reports 46 bytes).
      if (view.size() < length_word_size) {
        std::snprintf(text, sizeof text, "BLOCK_TO_FF: %zu bytes hold no length word", view.size());
      } else {
        std::snprintf(text, sizeof text, "BLOCK_TO_FF: length %u exceeds the %zu bytes of the mapping",
                      platform::load_le32(view.data()), view.size() - length_word_size);
      }
      tracecore::error(text, tracecore::status_from_last_error(kErrorInvalidData));
    }
    // A refused view and a block of length zero both give an empty block.
    return {};
  }
  // The bytes are copied into an owned vector, so the result does not depend on the view staying
  // mapped.
  return received_block_t(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
}

}  // namespace agent_channel
