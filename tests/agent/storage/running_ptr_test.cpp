// The cursor and the compact length encoding.
#include <gtest/gtest.h>

#include <vector>

#include "agent/storage/running_ptr.h"
#include "block_test_util.h"

namespace {

using namespace serialization::StorageNamed::InMemStorageSpace;
using storage_test::bytes_t;
using storage_test::from_hex;

// The low two bits of the first byte give the width (0 one byte, 1 two, 2 four, 3 eight) and the
// rest hold the value shifted left by two, little-endian: 63 is 63<<2 = 0xFC, while 64 needs
// (64<<2)|1 = 0x0101, written 01 01.
TEST(CompactLength, EachValueTakesTheNarrowestWidthAndReadsBack) {
  struct compact_case {
    std::uint64_t value;
    const char* encoding;
  };
  const compact_case cases[] = {
      {0, "00"},
      {1, "04"},
      {63, "FC"},
      {64, "01 01"},
      {0x3FFF, "FD FF"},
      {0x4000, "02 00 01 00"},
      {0x3FFFFFFF, "FE FF FF FF"},
      {0x40000000, "03 00 00 00 01 00 00 00"},
  };
  for (const auto& c : cases) {
    const bytes_t want = from_hex(c.encoding);
    EXPECT_EQ(compact_width(c.value), want.size()) << c.value;
    bytes_t out(want.size());
    running_ptr w(out.data(), out.size());
    ASSERT_TRUE(w.put_compact(c.value)) << c.value;
    EXPECT_EQ(out, want) << c.value;
    running_ptr r(static_cast<const std::uint8_t*>(out.data()), out.size());
    EXPECT_EQ(r.get_compact(), static_cast<std::uint32_t>(c.value)) << c.value;
    // Nothing left over shows the reader took exactly the width the writer chose.
    EXPECT_EQ(r.remaining(), 0u);
  }
}

TEST(CompactLength, EightByteFormKeepsTheLow32Bits) {
  // (0x1_0000_0005 << 2) | 3
  const bytes_t in = from_hex("17 00 00 00 04 00 00 00");
  running_ptr r(in.data(), in.size());
  // The encoded number 0x1_0000_0005 is wider than 32 bits; the reader drops the high word instead
  // of failing.
  EXPECT_EQ(r.get_compact(), 5u);
}

TEST(RunningPtr, NeverMovesPastTheAvailableBytes) {
  bytes_t out(3);
  running_ptr w(out.data(), out.size());
  EXPECT_TRUE(w.put_u8(1));
  EXPECT_FALSE(w.put_bytes("abc", 3));  // would pass the end: nothing written
  EXPECT_EQ(w.offset(), 1u);
  // 64*64*4 is 0x4000, the first value past the two-byte range, and only two bytes are left after
  // offset 1.
  EXPECT_FALSE(w.put_compact(64 * 64 * 4));  // a 4-byte form does not fit in 2
  EXPECT_TRUE(w.put_compact(64));
  EXPECT_FALSE(w.advance(1));
  EXPECT_EQ(w.offset(), 3u);
  // The single byte, then 64 in its two-byte form 01 01.
  EXPECT_EQ(out, from_hex("01 01 01"));
}

TEST(RunningPtr, ReadFailuresAreStickyAndLeaveTheCursor) {
  const bytes_t in = from_hex("61 62");
  running_ptr r(in.data(), in.size());
  EXPECT_FALSE(r.get_name());  // no NUL before the end
  EXPECT_EQ(r.error(), read_error::truncated);
  // The failed name read does not consume the bytes it scanned.
  EXPECT_EQ(r.offset(), 0u);
  EXPECT_FALSE(r.get_u8());  // everything fails once the cursor has failed
  EXPECT_FALSE(r.peek_u8());
}

TEST(RunningPtr, NamesCountsAndBytes) {
  const bytes_t in = from_hex("61 62 00 08 78 79 0C");
  running_ptr r(in.data(), in.size());
  EXPECT_EQ(r.get_name(), "ab");
  EXPECT_EQ(r.get_count(), 2u);  // two items, three bytes left
  const std::uint8_t* p = r.get_bytes(2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[1], 'y');
  // 0C is 3<<2, a count of three with no bytes after it; a count larger than the bytes left is
  // refused.
  EXPECT_FALSE(r.get_count());  // three items claimed, none left
  EXPECT_EQ(r.error(), read_error::bad_count);
}

TEST(RunningPtr, NestingStopsAtTheLimit) {
  const bytes_t in(1);
  running_ptr r(in.data(), in.size());
  // Entering a level reads no bytes, so a one-byte buffer is enough to reach the limit.
  for (int i = 0; i < max_nesting; ++i) ASSERT_TRUE(r.enter());
  EXPECT_FALSE(r.enter());
  EXPECT_EQ(r.error(), read_error::too_deep);
}

}  // namespace
