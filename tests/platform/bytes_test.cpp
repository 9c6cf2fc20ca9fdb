/*
 * Checks that byte_reader reads little-endian integers and byte runs from a fixed buffer, and
 * byte_writer writes into a preallocated vector, both reporting failure instead of moving past the
 * end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/bytes.h"

TEST(ByteReader, ReadsLittleEndianAndRefusesToPassTheEnd) {
  const std::uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  platform::byte_reader r(data, sizeof data);
  EXPECT_EQ(r.u16(), 0x0201);
  // After the first two bytes, the next four are 03 04 05 06, read low byte first.
  EXPECT_EQ(r.u32(), 0x06050403u);
  EXPECT_EQ(r.u16(), std::nullopt);  // one byte left
  EXPECT_EQ(r.position(), 6u);       // a failed read does not move
  EXPECT_EQ(r.u8(), 0x07);
  EXPECT_TRUE(r.at_end());
  EXPECT_EQ(r.u8(), std::nullopt);
  EXPECT_FALSE(r.skip(1));
  EXPECT_TRUE(r.seek(0));
  EXPECT_EQ(r.bytes(8), std::nullopt);
  auto s = r.bytes(7);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->size(), 7u);
}

TEST(ByteWriter, WritesExactlyTheComputedSize) {
  std::vector<std::uint8_t> out(7);
  platform::byte_writer w(out);
  EXPECT_TRUE(w.u32(0x04030201));
  EXPECT_TRUE(w.u16(0x0605));
  // Six bytes are already written, so two more would make eight in a seven-byte vector.
  EXPECT_FALSE(w.u16(0x0807));  // would pass the end
  EXPECT_TRUE(w.u8(7));
  EXPECT_TRUE(w.full());
  EXPECT_FALSE(w.bytes("x", 1));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7}));
}
