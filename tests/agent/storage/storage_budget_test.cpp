// Memory bounds of reading a block from another process, measured in heap bytes: the parse of a
// block, and the decoding of a data notice's profile items, hold at most a small multiple of
// the block's size whatever the block claims. Each hostile block is generated; an allocation
// past the meter's ceiling fails, so a regression shows as a failed bound, not a machine out
// of memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "agent/storage/message_codec.h"
#include "allocation_meter.h"
#include "block_test_util.h"

namespace {

using namespace storage_test;
using namespace ffactions;

// A compact number as the writer writes it.
void put_compact(bytes_t& out, std::uint32_t v) {
  if (v <= 63) {
    out.push_back(static_cast<std::uint8_t>(v << 2));
  } else if (v <= 0x3FFF) {
    const std::uint32_t x = v << 2 | 1;
    out.push_back(static_cast<std::uint8_t>(x));
    out.push_back(static_cast<std::uint8_t>(x >> 8));
  } else {
    const std::uint32_t x = v << 2 | 2;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
  }
}

// A block whose root holds one entry "a" and then `body` as that entry's encoding.
bytes_t block_with(const std::function<void(bytes_t&)>& body) {
  bytes_t b = header();
  b.push_back(1);  // root section
  put_compact(b, 1);
  b.push_back('a');
  b.push_back(0);
  body(b);
  return b;
}

std::size_t profile_text_bytes(const data_notice_t& d) {
  std::size_t n = 0;
  for (const auto& item : d.data.items)
    n += 2 * item.displayname.size() + 2 * item.value.view().size() + item.dbname.size();
  return n;
}

// The bound src/agent/storage/README.md states for a parse: heap bytes per block byte, plus a
// fixed allowance for small blocks.
constexpr std::size_t kParseBytesPerBlockByte = 24;
constexpr std::size_t kParseBytesFixed = 64 * 1024;

// --- Parse ---------------------------------------------------------------------------------

struct parse_case {
  const char* what;
  std::function<bytes_t(std::size_t)> make;  // a block of about that many bytes
};

TEST(StorageBudget, ParseHoldsASmallMultipleOfTheBlock) {
  const parse_case cases[] = {
      {.what = "array of empty values",
       .make = [](std::size_t n) {
         return block_with([&](bytes_t& b) {
           b.push_back(4);  // values array
           b.push_back(1);
           put_compact(b, static_cast<std::uint32_t>(n));
           b.resize(b.size() + n, 0);  // each element: length 0
         });
       }},
      {.what = "array of empty sections",
       .make = [](std::size_t n) {
         return block_with([&](bytes_t& b) {
           b.push_back(3);  // sections array
           put_compact(b, static_cast<std::uint32_t>(n / 2));
           for (std::size_t i = 0; i < n / 2; ++i) {
             b.push_back(1);
             b.push_back(0);
           }
         });
       }},
      {.what = "section of empty values under distinct three-byte names",
       .make = [](std::size_t n) {
         return block_with([&](bytes_t& b) {
           const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::size_t>(n / 6, 0xFF * 0xFF));
           b.push_back(1);
           put_compact(b, count);
           for (std::uint32_t i = 0; i < count; ++i) {
             b.push_back(static_cast<std::uint8_t>(1 + i / 0xFF));  // ascending, never NUL
             b.push_back(static_cast<std::uint8_t>(1 + i % 0xFF));
             b.push_back(0);
             b.push_back(2);  // value, kind 1, length 0
             b.push_back(1);
             b.push_back(0);
           }
         });
       }},
  };
  // A small block reaches the budget by its length, a large one the hard cap.
  for (const std::size_t size : {std::size_t{64} << 10, std::size_t{1} << 20})
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(size);
    const bytes_t block = c.make(size);
    read_error why = read_error::none;
    std::size_t peak = 0;
    {
      CInMemStorage st;
      allocation_meter meter(64 * block.size());
      parse_bytes(st, block, &why);
      peak = meter.peak();
      EXPECT_FALSE(meter.hit_ceiling());
    }
    EXPECT_TRUE(why == read_error::none || why == read_error::too_many_entries) << read_error_text(why);
    EXPECT_LE(peak, kParseBytesPerBlockByte * block.size() + kParseBytesFixed)
        << "block " << block.size() << " bytes, parse held " << peak;
    RecordProperty("parse_peak_bytes: " + std::to_string(size) + " " + c.what, std::to_string(peak));
  }
}

// --- Profile items of a data notice --------------------------------------------------------

// One item with a long value, then `followers` empty sections that inherit it.
bytes_t inheriting_notice(std::size_t value_units, std::size_t followers) {
  CInMemStorage st;
  auto data = st.get_section("datatofillin", true);
  auto items = st.get_sections_array("profileitems", true, data.get());
  auto first = items->append();
  EXPECT_TRUE(st.set_wide("value", std::u16string(value_units, u'p'), first.get()));
  EXPECT_TRUE(st.set_wide("displayname", std::u16string(value_units, u'd'), first.get()));
  for (std::size_t i = 0; i < followers; ++i) items->append();
  return to_bytes(st);
}

struct inherit_case {
  const char* what;
  std::size_t value_units;
  std::size_t followers;
};

// The budget is a property of the bytes, not of who wrote them: a tree denser than one entry per
// eight bytes (here empty sections with one-letter names, four bytes each) is refused even when
// this writer wrote it, with the reason saying so. The messages of the protocol carry named
// values and stay far below it.
TEST(StorageBudget, ADenseTreeIsRefusedWhoeverWroteIt) {
  CInMemStorage dense;
  std::size_t entries = 0;
  for (char outer = 'a'; outer <= 'z'; ++outer) {
    const char outer_name[] = {outer, '\0'};
    auto section = dense.get_section(outer_name, true);
    ASSERT_TRUE(section);
    ++entries;
    for (char inner = 'a'; inner <= 'z'; ++inner, ++entries) {
      const char inner_name[] = {inner, '\0'};
      ASSERT_TRUE(dense.get_section(inner_name, true, section.get()));
    }
  }
  serialization::CMemoryObjectEx block;
  const std::size_t n = dense.serialize(block);
  ASSERT_NE(n, 0u);
  ASSERT_GT(entries, entry_budget(n));

  CInMemStorage back;
  read_error why = read_error::none;
  EXPECT_LT(back.parse(block, &why), n);
  EXPECT_EQ(why, read_error::too_many_entries);
}

TEST(StorageBudget, InheritedProfileValuesStayWithinABudget) {
  const inherit_case cases[] = {
      {.what = "a long value and many sections that inherit it", .value_units = 10000, .followers = 1000},
      {.what = "a few sections that inherit a short value", .value_units = 20, .followers = 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bytes_t block = inheriting_notice(c.value_units, c.followers);
    CInMemStorage st;
    ASSERT_EQ(read_block(block, st), read_error::none);
    data_notice_t d;
    std::size_t peak = 0;
    decode_error why = decode_error::none;
    {
      allocation_meter meter(256 * block.size());
      why = decode(st, d);
      peak = meter.peak();
    }
    // Either decoded whole within the bound, or refused with its reason and nothing kept.
    if (why == decode_error::none) {
      EXPECT_EQ(d.data.items.size(), c.followers + 1);
    } else {
      EXPECT_EQ(why, decode_error::too_large);
      EXPECT_TRUE(d.data.items.empty());
    }
    EXPECT_LE(profile_text_bytes(d), 4 * block.size() + 64 * 1024);
    EXPECT_LE(peak, 8 * block.size() + 64 * 1024) << "block " << block.size() << " bytes, decoding held " << peak;
    RecordProperty(std::string("decode_peak_bytes: ") + c.what, std::to_string(peak));
  }
}

}  // namespace
