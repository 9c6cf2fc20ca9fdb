// The reversible transform applied to the text bytes of every trace-file record: a key stream
// from a 64-bit block function of the TEA family (XTEA, 32 cycles, delta 0x9E3779B9) run in
// output-feedback fashion. The stream restarts from the same initial block for every record,
// so each record can be read on its own (several processes may append to one shared file).
// It keeps trace texts from being read in passing; it is not meant to resist analysis.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tracecore {

// One block of XTEA encipherment: v[0], v[1] in place under the 128-bit key.
void xtea_encipher(std::uint32_t v[2], const std::uint32_t key[4]) noexcept;

class record_transform_t {
 public:
  // The component's own key and initial block.
  record_transform_t() noexcept;
  record_transform_t(const std::uint32_t key[4], std::uint32_t iv0, std::uint32_t iv1) noexcept;

  // Combines `size` bytes with the key stream. Applying it twice gives the bytes back.
  void apply(std::uint8_t* data, std::size_t size) const noexcept;

  // Every record starts the stream afresh, so its start is computed once: records of up to
  // this many bytes (all messages) are combined with the stored stream.
  static constexpr std::size_t cached_bytes = 1208;

 private:
  void prepare() noexcept;

  std::uint32_t key_[4];
  std::uint32_t iv_[2];
  std::array<std::uint8_t, cached_bytes> stream_;
  std::uint32_t after_[2];  // the block that follows the stored stream
};

}  // namespace tracecore
