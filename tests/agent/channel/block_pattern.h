// The blocks the concurrency test's clients send: each one's bytes say which client sent it and
// its place in that client's sequence, so a block that arrives mixed with another's shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

inline std::vector<std::uint8_t> pattern_block(int client, int seq) {
  std::vector<std::uint8_t> out(20 + static_cast<std::size_t>(seq * 37 % 400));
  out[0] = static_cast<std::uint8_t>(client);
  out[1] = static_cast<std::uint8_t>(seq);
  out[2] = static_cast<std::uint8_t>(seq >> 8);
  for (std::size_t i = 3; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(client * 131 + seq * 17 + i);
  return out;
}

inline std::string hex_of(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The block code the clients send with: unknown to the Agent, which only logs the block.
inline std::uint32_t pattern_code(int client) { return 100 + static_cast<std::uint32_t>(client); }

}  // namespace qvtest
