/*
 * Builds a key stream for each record by enciphering a fixed initial block with XTEA again and
 * again, each output block feeding the next, and XORs that stream into the record text. prepare()
 * computes the first cached_bytes of the stream, and the block after them, once at construction.
 * apply() reuses them for every record and enciphers further blocks only for text past that
 * length. Because each record restarts from the same block, encoding and decoding are the same
 * call.
 */
#include "tracecore/record_transform.h"

#include <cstring>

namespace tracecore {

namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9u;
constexpr int kCycles = 32;

// The key is never stored whole: it is assembled from these pieces when a transform is made.
// The volatile read keeps the compiler from folding the result into one constant.
const std::uint32_t kKeySeed[4] = {0x51A7C3E9u, 0x0B6D2F84u, 0xC4E1975Au, 0x7F3B08D6u};
volatile std::uint32_t kKeyMix = 0x2545F491u;
constexpr std::uint32_t kInitialBlock[2] = {0x13579BDFu, 0x2468ACE0u};

std::uint32_t rotl(std::uint32_t v, unsigned n) noexcept { return (v << n) | (v >> (32 - n)); }

}  // namespace

void xtea_encipher(std::uint32_t v[2], const std::uint32_t key[4]) noexcept {
  std::uint32_t v0 = v[0], v1 = v[1], sum = 0;
  // Each cycle updates both halves, so the 32 cycles make 64 Feistel rounds.
  for (int i = 0; i < kCycles; ++i) {
    v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
    sum += kDelta;
    v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
  }
  v[0] = v0;
  v[1] = v1;
}

record_transform_t::record_transform_t() noexcept {
  std::uint32_t mix = kKeyMix;
  for (unsigned i = 0; i < 4; ++i) key_[i] = rotl(kKeySeed[i] ^ (mix * (i + 1)), 5 + 7 * i);
  iv_[0] = kInitialBlock[0];
  iv_[1] = kInitialBlock[1];
  prepare();
}

record_transform_t::record_transform_t(const std::uint32_t key[4], std::uint32_t iv0,
                                       std::uint32_t iv1) noexcept {
  for (int i = 0; i < 4; ++i) key_[i] = key[i];
  iv_[0] = iv0;
  iv_[1] = iv1;
  prepare();
}

void record_transform_t::prepare() noexcept {
  static_assert(cached_bytes % 8 == 0);
  std::uint32_t block[2] = {iv_[0], iv_[1]};
  // The 1208 bytes are 151 blocks, and each block's two words are stored low byte first.
  for (std::size_t pos = 0; pos < cached_bytes; pos += 8) {
    xtea_encipher(block, key_);
    for (int i = 0; i < 4; ++i) {
      stream_[pos + std::size_t(i)] = std::uint8_t(block[0] >> (8 * i));
      stream_[pos + 4 + std::size_t(i)] = std::uint8_t(block[1] >> (8 * i));
    }
  }
  // after_ lets apply() carry the stream on past the stored part without recomputing the first 151
  // blocks.
  after_[0] = block[0];
  after_[1] = block[1];
}

void record_transform_t::apply(std::uint8_t* data, std::size_t size) const noexcept {
  std::size_t head = size < cached_bytes ? size : cached_bytes;
  // Eight bytes at a time over the stored stream, then the bytes left.
  std::size_t i = 0;
  for (; i + 8 <= head; i += 8) {
    std::uint64_t d, k;
    // memcpy keeps the 8-byte loads free of any alignment demand on data.
    std::memcpy(&d, data + i, 8);
    std::memcpy(&k, stream_.data() + i, 8);
    d ^= k;
    std::memcpy(data + i, &d, 8);
  }
  for (; i < head; ++i) data[i] ^= stream_[i];
  std::uint32_t block[2] = {after_[0], after_[1]};
  // For a 1210-byte text, the stored stream covers bytes 0 to 1207; one more block enciphered from
  // after_ covers the last 2 bytes, and its other 6 stream bytes go unused.
  for (std::size_t pos = cached_bytes; pos < size; pos += 8) {
    xtea_encipher(block, key_);
    std::uint8_t stream[8];
    for (int i = 0; i < 4; ++i) {
      stream[i] = std::uint8_t(block[0] >> (8 * i));
      stream[4 + i] = std::uint8_t(block[1] >> (8 * i));
    }
    std::size_t n = size - pos < 8 ? size - pos : 8;
    for (std::size_t i = 0; i < n; ++i) data[pos + i] ^= stream[i];
  }
}

}  // namespace tracecore
