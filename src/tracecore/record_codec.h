// The binary layout of one trace-file record, all little-endian:
//   u32 thread ID, u8 kind, u16 text length in bytes, then the text bytes (transformed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/bytes.h"
#include "tracecore/record_transform.h"

namespace tracecore {

constexpr std::size_t record_header_bytes = 7;
constexpr std::size_t record_max_text = 0xFFFF;

// Bytes that encode_record needs for `text`.
inline std::size_t record_size(std::string_view text) noexcept {
  return record_header_bytes + text.size();
}

// Writes one record at the start of `out` and returns its size; returns 0 (writing nothing)
// when the text is longer than record_max_text or `out` is too small.
std::size_t encode_record(std::span<std::uint8_t> out, std::uint32_t thread, char kind,
                          std::string_view text, const record_transform_t& transform) noexcept;

struct decoded_record_t {
  std::uint32_t thread = 0;
  char kind = 0;
  std::string text;
};

enum class decode_status_t {
  ok,         // one record read
  end,        // no bytes left
  truncated,  // the bytes end inside a record; the reader's position is unchanged
};

decode_status_t decode_record(platform::byte_reader& in, const record_transform_t& transform,
                              decoded_record_t& out);

}  // namespace tracecore
