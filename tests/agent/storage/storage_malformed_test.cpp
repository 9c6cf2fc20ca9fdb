// Blocks come from another process: a malformed block ends in a clean failure that keeps the
// entries read before the fault, never in a read past the block, a hang or a huge allocation.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "agent/storage/in_mem_storage.h"
#include "agent/storage/running_ptr.h"
#include "block_test_util.h"
#include "tracecore/test_sink.h"

namespace {

using namespace storage_test;

struct malformed_case {
  const char* what;
  const char* body;  // after the header, in hex
  read_error error;
  std::vector<std::string> kept;  // root names that remain
};

void PrintTo(const malformed_case& c, std::ostream* os) { *os << c.what; }

class MalformedBlock : public ::testing::TestWithParam<malformed_case> {};

TEST_P(MalformedBlock, StopsCleanlyAndKeepsWhatWasRead) {
  const auto& c = GetParam();
  // The body lives at the very end of its own allocation, so that a read past it is caught by
  // the sanitizers of the fuzz build and shows as garbage here.
  const bytes_t block = with_header(from_hex(c.body));
  CInMemStorage st;
  read_error why = read_error::none;
  const std::size_t used = parse_bytes(st, block, &why);
  EXPECT_EQ(why, c.error);
  EXPECT_LE(used, block.size());
  std::vector<std::string> names;
  for (const auto& [name, entry] : st.root().entries()) names.push_back(name);
  EXPECT_EQ(names, c.kept);
  // Whatever was kept is a well-formed tree again.
  CInMemStorage again;
  const bytes_t out = to_bytes(st);
  read_error why2 = read_error::truncated;
  EXPECT_EQ(parse_bytes(again, out, &why2), out.size());
  EXPECT_EQ(why2, read_error::none);
}

// "a" = 61 00, "b" = 62 00; "a" holding the integer 1: 61 00 02 01 10 01000000.
INSTANTIATE_TEST_SUITE_P(
    Storage, MalformedBlock,
    ::testing::Values(
        malformed_case{"root is not a section", "02 01 00", read_error::bad_type, {}},
        malformed_case{"count missing", "01", read_error::truncated, {}},
        malformed_case{"two-byte count cut", "01 01", read_error::truncated, {}},
        malformed_case{"count past the end", "01 FC", read_error::bad_count, {}},
        malformed_case{"huge 8-byte count", "01 FFFFFFFF FFFFFF7F", read_error::bad_count, {}},
        malformed_case{"name without NUL", "01 08 61 00 02 01 10 01000000 62 62", read_error::truncated, {"a"}},
        malformed_case{"type byte missing", "01 08 61 00 02 01 10 01000000 62 00", read_error::truncated, {"a"}},
        malformed_case{"unknown type code", "01 0C 61 00 02 01 10 01000000 62 00 07 00 63 00 02 01 00",
                       read_error::unknown_type, {"a"}},
        malformed_case{"type code 0", "01 08 61 00 00 62 00 02 01 00", read_error::unknown_type, {}},
        malformed_case{"value kind missing", "01 04 61 00 02", read_error::truncated, {}},
        malformed_case{"value length past the end", "01 08 61 00 02 01 10 01000000 62 00 02 01 FE FFFFFF 00",
                       read_error::truncated, {"a"}},
        malformed_case{"value bytes cut", "01 04 61 00 02 01 10 0100", read_error::truncated, {}},
        malformed_case{"array element not a section", "01 04 61 00 03 04 02 01 00", read_error::bad_type, {"a"}},
        malformed_case{"array count past the end", "01 04 61 00 03 FC 01 00", read_error::bad_count, {"a"}},
        malformed_case{"value array cut", "01 04 61 00 04 02 08 08 78 00 08 79", read_error::truncated, {"a"}},
        malformed_case{"value array count forged", "01 04 61 00 04 02 FEFFFF7F", read_error::bad_count, {"a"}},
        malformed_case{"nested section cut", "01 08 61 00 01 08 78 00 02 01 00 00", read_error::truncated, {"a"}}),
    [](const ::testing::TestParamInfo<malformed_case>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(StorageReader, ContainersKeepTheEntriesBeforeTheFault) {
  // "s": a section with "x" = 5 and then a value whose bytes are missing.
  const bytes_t block = with_header(from_hex("01 04 73 00 01 08 78 00 02 01 10 05000000 79 00 02 01 10 01"));
  tracecore::testing::capture_t trace;
  CInMemStorage st;
  read_error why = read_error::none;
  parse_bytes(st, block, &why);
  EXPECT_EQ(why, read_error::truncated);
  EXPECT_TRUE(trace.contains("CInMemStorage::parse: stopped at offset 29 of 30")) << trace.dump();
  auto s = st.find_section("s");
  ASSERT_TRUE(s);
  std::int32_t x = 0;
  EXPECT_TRUE(st.get_int("x", x, s.get()));
  EXPECT_EQ(x, 5);
  EXPECT_FALSE(st.find_value("y", s.get()));  // a value that is not whole is dropped
}

// Builds a block of `levels` sections, each the only entry "s" of its parent.
bytes_t nested_sections(int levels) {
  bytes_t body;
  for (int i = 1; i < levels; ++i)
    for (auto b : from_hex("01 04 73 00")) body.push_back(b);
  for (auto b : from_hex("01 00")) body.push_back(b);
  return with_header(body);
}

int depth_of(const CInMemStorage& st) {
  int depth = 1;
  auto s = st.find_section("s");
  while (s) {
    ++depth;
    s = s->find_as<CSSection>("s");
  }
  return depth;
}

TEST(StorageReader, NestingIsLimited) {
  {
    CInMemStorage st;
    read_error why = read_error::truncated;
    const bytes_t block = nested_sections(max_nesting);
    EXPECT_EQ(parse_bytes(st, block, &why), block.size());
    EXPECT_EQ(why, read_error::none);
    EXPECT_EQ(depth_of(st), max_nesting);
  }
  {
    CInMemStorage st;
    read_error why = read_error::none;
    parse_bytes(st, nested_sections(max_nesting + 1), &why);
    EXPECT_EQ(why, read_error::too_deep);
    EXPECT_EQ(depth_of(st), max_nesting);  // the levels within the limit remain
  }
  {
    // Far too deep: the reader stops at the limit instead of recursing on.
    CInMemStorage st;
    read_error why = read_error::none;
    parse_bytes(st, nested_sections(200000), &why);
    EXPECT_EQ(why, read_error::too_deep);
  }
  {
    // Arrays of sections count as levels too.
    bytes_t body;
    for (int i = 0; i < max_nesting; ++i)
      for (auto b : from_hex("01 04 61 00 03 04")) body.push_back(b);
    for (auto b : from_hex("01 00")) body.push_back(b);
    CInMemStorage st;
    read_error why = read_error::none;
    parse_bytes(st, with_header(body), &why);
    EXPECT_EQ(why, read_error::too_deep);
  }
}

// Every prefix of a well-formed block is rejected or read with a reported fault; none is
// taken for a whole block.
TEST(StorageReader, EveryTruncationOfAGoldenBlockIsReported) {
  const bytes_t full = fixture("notice4_senddata.bin");
  ASSERT_FALSE(full.empty());
  for (std::size_t n = 0; n < full.size(); ++n) {
    bytes_t cut(full.begin(), full.begin() + long(n));
    CInMemStorage st;
    read_error why = read_error::none;
    const std::size_t used = parse_bytes(st, cut, &why);
    EXPECT_NE(why, read_error::none) << "prefix of " << n << " bytes";
    EXPECT_LE(used, n);
  }
}

TEST(StorageReader, TrailingBytesAreLeftUnread) {
  bytes_t block = with_header(from_hex("01 00 EE EE"));
  CInMemStorage st;
  read_error why = read_error::truncated;
  EXPECT_EQ(parse_bytes(st, block, &why), 11u);
  EXPECT_EQ(why, read_error::none);
}

}  // namespace
