// Helpers shared by the storage tests: golden fixtures, hex text and serializing to a vector.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "agent/storage/in_mem_storage.h"
#include "platform/platform.h"

namespace storage_test {

using bytes_t = std::vector<std::uint8_t>;
using namespace serialization::StorageNamed::InMemStorageSpace;

inline bytes_t fixture(const std::string& name) {
  auto text = platform::read_file(std::string(QV_FIXTURES_DIR) + "/blocks/" + name);
  EXPECT_TRUE(text.has_value()) << "missing fixture " << name;
  if (!text) return {};
  return bytes_t(text->begin(), text->end());
}

inline bytes_t from_hex(const std::string& hex) {
  bytes_t out;
  int nibbles = 0;
  std::uint8_t cur = 0;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;  // spaces group the bytes
    cur = static_cast<std::uint8_t>(cur << 4 | v);
    if (++nibbles % 2 == 0) out.push_back(cur);
  }
  return out;
}

inline bytes_t to_bytes(const CInMemStorage& st) {
  serialization::CMemoryObjectEx block;
  const std::size_t n = st.serialize(block);
  EXPECT_EQ(n, block.size());
  auto s = block.bytes();
  return bytes_t(s.begin(), s.end());
}

// Parses `bytes` into `st`; returns the bytes consumed and reports why reading stopped.
inline std::size_t parse_bytes(CInMemStorage& st, const bytes_t& bytes, read_error* why = nullptr) {
  serialization::fake_memblock_t view(bytes.data(), bytes.size());
  return st.parse(view, why);
}

// The header every block starts with.
inline const bytes_t& header() {
  static const bytes_t h = from_hex("A2494DF3 D91E9F88 01");
  return h;
}

inline bytes_t with_header(const bytes_t& body) {
  bytes_t out = header();
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace storage_test
