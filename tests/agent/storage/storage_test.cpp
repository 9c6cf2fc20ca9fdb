// The named storage: its operations, the exact block layout and the block round trip.
#include <gtest/gtest.h>

#include "agent/storage/in_mem_storage.h"
#include "block_test_util.h"

namespace {

using namespace storage_test;
using serialization::CMemoryObjectEx;

// Eight magic bytes, version byte 01, then the root section: type 01 and entry count 00.
TEST(StorageLayout, EmptyStorageIsElevenBytes) {
  CInMemStorage st;
  EXPECT_EQ(to_bytes(st), from_hex("A2494DF3 D91E9F88 01 01 00"));
}

TEST(StorageLayout, SingleIntegerEncodesExactly) {
  CInMemStorage st;
  ASSERT_TRUE(st.set_int("requestID", 7));
  // After the header: root type 01 and 04, a count of one entry, then the name followed by its
  // NUL.
  bytes_t expected = with_header(from_hex("01 04"));
  const std::string name = "requestID";
  expected.insert(expected.end(), name.begin(), name.end());
  // Type 02 is a value, 01 its kind, 10 is the length 4 in compact form (4<<2), then 7 as four
  // little-endian bytes.
  for (auto b : from_hex("00 02 01 10 07000000")) expected.push_back(b);
  EXPECT_EQ(to_bytes(st), expected);
}

TEST(StorageLayout, NamesAreWrittenInUnsignedByteOrder) {
  CInMemStorage st;
  // The names go in out of order; the empty name and one with bytes above 0x7F are among them.
  for (const char* name : {"requestID", "\xC3\xA9t\xC3\xA9", "highlightagent", "accID", "acc", ""})
    ASSERT_TRUE(st.set_int(name, 1));
  std::vector<std::string> order;
  for (const auto& [name, entry] : st.root().entries()) order.push_back(name);
  // Upper case before lower case, a prefix before its extensions, bytes above 0x7F last.
  EXPECT_EQ(order, (std::vector<std::string>{"", "acc", "accID", "highlightagent", "requestID",
                                             "\xC3\xA9t\xC3\xA9"}));
  // And the block carries them in that order, whatever order they were inserted in.
  const bytes_t block = to_bytes(st);
  // The block viewed as text, so each name's position in it can be found.
  const std::string text(block.begin(), block.end());
  EXPECT_LT(text.find("accID"), text.find("highlightagent"));
  EXPECT_LT(text.find("highlightagent"), text.find("requestID"));
  EXPECT_LT(text.find("requestID"), text.find("\xC3\xA9t\xC3\xA9"));
}

// Lengths at each boundary of the compact widths, through a real value's length field.
TEST(StorageLayout, ValueLengthsTakeTheNarrowestWidth) {
  struct length_case {
    std::size_t length;
    const char* encoding;
  };
  const length_case cases[] = {
      {0, "00"},          {63, "FC"},          {64, "01 01"},
      {0x3FFF, "FD FF"},  {0x4000, "02 00 01 00"},
  };
  for (const auto& c : cases) {
    CInMemStorage st;
    const bytes_t payload(c.length + 1, 0xAB);  // never empty: null bytes are refused
    ASSERT_TRUE(st.set_value("v", payload.data(), c.length, kind_binary));
    const bytes_t block = to_bytes(st);
    // header, 01, 04 (one entry), "v", NUL, 02 (value), 01 (kind), then the length.
    const bytes_t want = from_hex(c.encoding);
    // Nine header bytes plus the six listed put the length field at offset 15.
    ASSERT_GE(block.size(), 15 + want.size());
    EXPECT_EQ(bytes_t(block.begin() + 15, block.begin() + 15 + long(want.size())), want)
        << "length " << c.length;
    // The whole block is that prefix, the length field and the payload, e.g. 15 + 4 + 16384 =
    // 16403 bytes for 0x4000.
    EXPECT_EQ(block.size(), 15 + want.size() + c.length);

    CInMemStorage back;
    read_error why = read_error::truncated;
    EXPECT_EQ(parse_bytes(back, block, &why), block.size());
    EXPECT_EQ(why, read_error::none);
    auto v = back.find_value("v");
    ASSERT_TRUE(v);
    // The parsed value keeps exactly c.length bytes, not the extra payload byte beyond it.
    EXPECT_EQ(v->block().size(), c.length);
  }
}

TEST(StorageLayout, ArraysEncodeTheirElementsInInsertionOrder) {
  CInMemStorage st;
  // A values array carries one kind for all its elements; kind_narrow is written as 02 in the
  // expected bytes below.
  auto texts = st.get_values_array("list", kind_narrow, true);
  ASSERT_TRUE(texts);
  // Each text element is two bytes, the letter and its NUL, so each encodes with length 08.
  texts->append("b", 2);
  texts->append("a", 2);
  auto secs = st.get_sections_array("items", true);
  ASSERT_TRUE(secs);
  ASSERT_TRUE(st.set_int("n", 2, secs->append().get()));
  // The second element is an empty section, encoded 01 00.
  secs->append();
  // "items": 03, count 2, {01 04 "n" 00 02 01 10 02000000}, {01 00};
  // "list":  04, kind 02, count 2, (08 "b" 00), (08 "a" 00)
  bytes_t body = from_hex("01 08");
  // The body opens with 01 08, the root with two entries; "items" precedes "list" by name order,
  // while each array keeps its elements in the order appended.
  auto add = [&](const std::string& s) { body.insert(body.end(), s.begin(), s.end()); };
  add("items");
  for (auto b : from_hex("00 03 08 01 04")) body.push_back(b);
  add("n");
  for (auto b : from_hex("00 02 01 10 02000000 01 00")) body.push_back(b);
  add("list");
  for (auto b : from_hex("00 04 02 08 08 62 00 08 61 00")) body.push_back(b);
  EXPECT_EQ(to_bytes(st), with_header(body));
}

// Serialize then parse gives back the same tree, and the same bytes again.
TEST(StorageLayout, RoundTripKeepsEveryKindOfEntry) {
  CInMemStorage st;
  ASSERT_TRUE(st.set_int("int", -2));
  ASSERT_TRUE(st.set_flag("flag", true));
  ASSERT_TRUE(st.set_rect("rect", {1, -2, 3, -4}));
  ASSERT_TRUE(st.set_narrow("narrow", "abc"));
  ASSERT_TRUE(st.set_wide("wide", u"\u00e9\U0001F600"));
  auto sub = st.get_section("sub", true);
  // Seventy letters plus the NUL that set_narrow stores make 71 bytes, past 63, so this length
  // takes the two-byte form.
  ASSERT_TRUE(st.set_narrow("inner", std::string(70, 'x'), sub.get()));
  auto arr = st.get_sections_array("arr", true, sub.get());
  ASSERT_TRUE(st.set_int("k", 5, arr->append().get()));
  // The element is kept as four raw bytes; its size is what is checked after parsing.
  st.get_values_array("vals", kind_wide, true)->append("\x41\x00\x00\x00", 4);

  const bytes_t block = to_bytes(st);
  CInMemStorage back;
  read_error why = read_error::truncated;
  ASSERT_EQ(parse_bytes(back, block, &why), block.size());
  EXPECT_EQ(why, read_error::none);
  // Parsing and writing again yields identical bytes, so the writer's order and widths depend only
  // on the tree.
  EXPECT_EQ(to_bytes(back), block);

  std::int32_t i = 0;
  bool f = false;
  rect32_t r;
  std::string n;
  std::u16string w;
  EXPECT_TRUE(back.get_int("int", i));
  EXPECT_TRUE(back.get_flag("flag", f));
  EXPECT_TRUE(back.get_rect("rect", r));
  EXPECT_TRUE(back.get_narrow("narrow", n));
  EXPECT_TRUE(back.get_wide("wide", w));
  EXPECT_EQ(i, -2);
  EXPECT_TRUE(f);
  EXPECT_EQ(r, (rect32_t{1, -2, 3, -4}));
  EXPECT_EQ(n, "abc");
  EXPECT_EQ(w, u"\u00e9\U0001F600");
  auto bsub = back.find_section("sub");
  ASSERT_TRUE(bsub);
  std::vector<std::shared_ptr<const CSSection>> items;
  ASSERT_TRUE(back.read_sections("arr", items, bsub.get()));
  ASSERT_EQ(items.size(), 1u);
  std::int32_t k = 0;
  EXPECT_TRUE(back.get_int("k", k, items[0].get()));
  EXPECT_EQ(k, 5);
  auto vals = back.root().find_as<CSValuesArray>("vals");
  ASSERT_TRUE(vals);
  EXPECT_EQ(vals->kind(), kind_wide);
  ASSERT_EQ(vals->size(), 1u);
  EXPECT_EQ(vals->items()[0]->size(), 4u);
}

// --- Header --------------------------------------------------------------------------------

TEST(StorageHeader, RejectsShortBlocksWrongMagicsAndNewerVersions) {
  const bytes_t good = from_hex("A2494DF3 D91E9F88 01 01 00");
  struct header_case {
    const char* what;
    bytes_t block;
    std::size_t consumed;
  };
  // Each copy alters one byte: the lowest bit of the first magic byte, the top bit of the last
  // magic byte, or the version byte at offset 8.
  bytes_t magic1 = good, magic2 = good, v2 = good, v0 = good;
  magic1[0] ^= 1;
  magic2[7] ^= 0x80;
  v2[8] = 2;
  v0[8] = 0;
  // A failed parse consumes nothing; version 0 is accepted while 2 is refused as newer, and nine
  // bytes hold the header but no root.
  const header_case cases[] = {
      {"complete", good, 11},
      {"nine bytes", bytes_t(good.begin(), good.begin() + 9), 0},
      {"empty", {}, 0},
      {"first magic", magic1, 0},
      {"second magic", magic2, 0},
      {"version 2", v2, 0},
      {"version 0", v0, 11},
  };
  for (const auto& c : cases) {
    CInMemStorage st;
    ASSERT_TRUE(st.set_int("stale", 1));  // whatever was there before goes
    read_error why = read_error::none;
    EXPECT_EQ(parse_bytes(st, c.block, &why), c.consumed) << c.what;
    // A nonzero count comes with reason none; zero always comes with bad_header.
    EXPECT_EQ(why, c.consumed ? read_error::none : read_error::bad_header) << c.what;
    // On success (the good block has an empty root) and on failure alike, the stale entry is gone.
    EXPECT_TRUE(st.root().empty()) << c.what;
  }
}

// --- Values --------------------------------------------------------------------------------

TEST(StorageValues, ShortIntegerChangesOnlyTheLowBytes) {
  CInMemStorage st;
  ASSERT_TRUE(st.set_value("two", "\x34\x12", 2, kind_binary));
  ASSERT_TRUE(st.set_value("six", "\x01\x02\x03\x04\x05\x06", 6, kind_binary));
  std::int32_t v = static_cast<std::int32_t>(0xAABBCCDD);
  EXPECT_TRUE(st.get_int("two", v));
  // Two bytes overwrite only the low half: 0xAABBCCDD becomes 0xAABB1234.
  EXPECT_EQ(static_cast<std::uint32_t>(v), 0xAABB1234u);
  EXPECT_TRUE(st.get_int("six", v));  // only four bytes are taken
  EXPECT_EQ(static_cast<std::uint32_t>(v), 0x04030201u);
  rect32_t r{-1, -1, -1, -1};
  EXPECT_TRUE(st.get_rect("six", r));
  // The rectangle takes bytes in order: the first four fill the first field, the last two 05 06
  // land in the low half of the second field, whose upper half keeps FFFF, and the rest stay -1.
  EXPECT_EQ(r, (rect32_t{0x04030201, static_cast<std::int32_t>(0xFFFF0605), -1, -1}));
}

TEST(StorageValues, GettersLeaveTheDestinationWhenTheEntryIsMissingOrNotAValue) {
  CInMemStorage st;
  st.get_section("sec", true);
  std::int32_t i = -1;
  bool f = true;
  std::string n = "keep";
  std::u16string w = u"keep";
  for (const char* name : {"missing", "sec"}) {
    EXPECT_FALSE(st.get_int(name, i));
    EXPECT_FALSE(st.get_flag(name, f));
    EXPECT_FALSE(st.get_narrow(name, n));
    EXPECT_FALSE(st.get_wide(name, w));
  }
  // A null name fails the same way and leaves i unchanged.
  EXPECT_FALSE(st.get_int(nullptr, i));
  EXPECT_EQ(i, -1);
  EXPECT_TRUE(f);
  EXPECT_EQ(n, "keep");
  EXPECT_EQ(w, u"keep");
}

TEST(StorageValues, KindIsNotCheckedAndTextStopsAtTheFirstNul) {
  CInMemStorage st;
  ASSERT_TRUE(st.set_value("n", "ab\0cd", 5, kind_binary));
  // The wide units are 0x0061, 0x0062, then 0x0000, where reading stops, so the c is never
  // reached.
  ASSERT_TRUE(st.set_value("w", "a\0b\0\0\0c\0", 8, kind_narrow));
  ASSERT_TRUE(st.set_value("odd", "a\0b", 3, kind_wide));  // a lone trailing byte is no unit
  ASSERT_TRUE(st.set_value("empty", "", 0, kind_binary));
  std::string n;
  std::u16string w, odd;
  bool flag = true;
  EXPECT_TRUE(st.get_narrow("n", n));
  EXPECT_TRUE(st.get_wide("w", w));
  EXPECT_TRUE(st.get_wide("odd", odd));
  EXPECT_TRUE(st.get_flag("empty", flag));  // nothing copied from an empty value
  EXPECT_EQ(n, "ab");
  EXPECT_EQ(w, u"ab");
  EXPECT_EQ(odd, u"a");
  EXPECT_TRUE(flag);
}

TEST(StorageValues, TypedSettersStoreTheDocumentedBytesAndKinds) {
  CInMemStorage st;
  ASSERT_TRUE(st.set_int("i", 0x01020304));
  ASSERT_TRUE(st.set_flag("f", true));
  ASSERT_TRUE(st.set_rect("r", {1, 2, 3, 4}));
  ASSERT_TRUE(st.set_narrow("n", "ab"));
  ASSERT_TRUE(st.set_wide("w", u"a\u20ac"));
  struct typed_case {
    const char* name;
    std::uint8_t kind;
    const char* hex;
  };
  // Integers and rectangles are little-endian binary; narrow text keeps one NUL, and wide text is
  // UTF-16LE with a two-byte terminator, so the euro sign U+20AC is written AC20.
  const typed_case cases[] = {
      {"i", kind_binary, "04030201"},
      {"f", kind_binary, "01"},
      {"r", kind_binary, "01000000 02000000 03000000 04000000"},
      {"n", kind_narrow, "6162 00"},
      {"w", kind_wide, "6100 AC20 0000"},
  };
  for (const auto& c : cases) {
    auto v = st.find_value(c.name);
    ASSERT_TRUE(v) << c.name;
    EXPECT_EQ(v->kind(), c.kind) << c.name;
    auto b = v->block().bytes();
    EXPECT_EQ(bytes_t(b.begin(), b.end()), from_hex(c.hex)) << c.name;
  }
}

TEST(StorageValues, SettingOverAContainerFailsAndChangesNothing) {
  CInMemStorage st;
  auto sec = st.get_section("sec", true);
  ASSERT_TRUE(st.set_int("inner", 1, sec.get()));
  st.get_sections_array("arr", true);
  // The bytes are captured first so that the failed calls below can be shown to leave the tree
  // untouched.
  const bytes_t before = to_bytes(st);
  EXPECT_FALSE(st.set_int("sec", 5));
  EXPECT_FALSE(st.set_narrow("arr", "x"));
  EXPECT_FALSE(st.set_wide("sec", u"x"));
  // A null name, and null data with a nonzero length, are refused like the clashes with
  // containers.
  EXPECT_FALSE(st.set_value(nullptr, "x", 1, kind_binary));
  EXPECT_FALSE(st.set_value("new", nullptr, 1, kind_binary));
  EXPECT_EQ(to_bytes(st), before);
  // Overwriting a value replaces bytes and kind.
  ASSERT_TRUE(st.set_int("v", 1));
  ASSERT_TRUE(st.set_narrow("v", "text"));
  std::string text;
  EXPECT_TRUE(st.get_narrow("v", text));
  EXPECT_EQ(text, "text");
  // The kind follows the latest setter, here narrow instead of the integer's binary.
  EXPECT_EQ(st.find_value("v")->kind(), kind_narrow);
}

// --- Sections and arrays -------------------------------------------------------------------

TEST(StorageSections, GetSectionCreatesOnlyWhenAskedAndNeverOverAnotherKind) {
  CInMemStorage st;
  EXPECT_FALSE(st.get_section("s", false));
  auto s = st.get_section("s", true);
  ASSERT_TRUE(s);
  // Looking up without creating returns the same pointer as the creating call, not a copy.
  EXPECT_EQ(st.get_section("s", false), s);  // the same shared entry
  ASSERT_TRUE(st.set_int("v", 1));
  // A name already held by a value, or by a section, is never turned into another kind of entry.
  EXPECT_FALSE(st.get_section("v", true));
  EXPECT_FALSE(st.get_sections_array("v", true));
  EXPECT_FALSE(st.get_values_array("s", kind_binary, true));
  // Sections nest: an entry in a sub-section is not in the root.
  ASSERT_TRUE(st.set_int("deep", 3, s.get()));
  std::int32_t v = 0;
  // Without a parent argument the lookup searches only the root.
  EXPECT_FALSE(st.get_int("deep", v));
  EXPECT_TRUE(st.get_int("deep", v, s.get()));
  EXPECT_EQ(v, 3);
}

TEST(StorageSections, ReadSectionsNeedsANonEmptyArrayOfSections) {
  CInMemStorage st;
  std::vector<std::shared_ptr<const CSSection>> out;
  // Fails for a missing name, then for an empty sections array, then for a values array.
  EXPECT_FALSE(st.read_sections("a", out));
  st.get_sections_array("a", true);
  EXPECT_FALSE(st.read_sections("a", out));  // empty
  st.get_values_array("vals", kind_binary, true)->append("x", 1);
  EXPECT_FALSE(st.read_sections("vals", out));
  auto arr = st.get_sections_array("a", false);
  ASSERT_TRUE(st.set_int("i", 0, arr->append().get()));
  ASSERT_TRUE(st.set_int("i", 1, arr->append().get()));
  ASSERT_TRUE(st.read_sections("a", out));
  ASSERT_EQ(out.size(), 2u);
  std::int32_t i = -1;
  // The returned sections keep insertion order: out[1] holds i = 1.
  st.get_int("i", i, out[1].get());
  EXPECT_EQ(i, 1);
}

TEST(StorageSections, RemoveErasesFromTheGivenSection) {
  CInMemStorage st;
  auto s = st.get_section("s", true);
  ASSERT_TRUE(st.set_int("x", 1));
  ASSERT_TRUE(st.set_int("x", 2, s.get()));
  EXPECT_TRUE(st.remove("x", s.get()));
  // A second removal of the same name reports that nothing was there.
  EXPECT_FALSE(st.remove("x", s.get()));
  std::int32_t v = 0;
  EXPECT_TRUE(st.get_int("x", v));  // the root's is still there
  EXPECT_TRUE(st.remove("x"));
  EXPECT_TRUE(st.remove("s"));
  EXPECT_FALSE(st.remove(nullptr));
  // Removing s takes its nested entries with it, leaving the root empty.
  EXPECT_TRUE(st.root().empty());
  // A handle kept by a caller outlives its removal from the tree.
  EXPECT_EQ(s.use_count(), 1);
}

// --- Allocation ----------------------------------------------------------------------------

// A destination block that counts the allocations asked of it and can refuse them.
class counting_block : public serialization::memoryblock_T<serialization::aloocator_cpp> {
 public:
  // Every request is counted, including refused ones; a refusal calls clear and returns null.
  std::uint8_t* allocate(std::size_t n) noexcept override {
    ++allocations;
    if (refuse) {
      clear();
      return nullptr;
    }
    return memoryblock_T::allocate(n);
  }
  int allocations = 0;
  bool refuse = false;
};

TEST(StorageBlocks, SerializeAllocatesOnceAndReportsFailure) {
  CInMemStorage st;
  ASSERT_TRUE(st.set_wide("w", std::u16string(5000, u'x')));
  auto arr = st.get_sections_array("a", true);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(st.set_int("i", i, arr->append().get()));
  counting_block dest;
  const std::size_t n = st.serialize(dest);
  // One allocation for a 5000-unit wide string and 100 array sections shows the size is known
  // before writing.
  EXPECT_EQ(dest.allocations, 1);
  EXPECT_EQ(n, dest.size());
  // The nine extra bytes are the eight magic bytes and the version; the root's own encoding, type
  // byte included, accounts for the rest.
  EXPECT_EQ(n, st.root().encoded_size() + 9);

  counting_block refused;
  refused.refuse = true;
  EXPECT_EQ(st.serialize(refused), 0u);
  // After a refused allocation serialize returns 0 and the destination holds nothing.
  EXPECT_TRUE(refused.empty());
  // A non-owning view cannot be written into.
  serialization::fake_memblock_t view;
  EXPECT_EQ(st.serialize(view), 0u);
}

TEST(StorageBlocks, RepeatedNameInABlockKeepsTheLaterEntry) {
  // Root with two entries, both named "a": first an integer 1, then a narrow text.
  const bytes_t block = with_header(from_hex("01 08  61 00 02 01 10 01000000  61 00 02 02 08 78 00"));
  CInMemStorage st;
  read_error why = read_error::truncated;
  EXPECT_EQ(parse_bytes(st, block, &why), block.size());
  EXPECT_EQ(why, read_error::none);
  // Root count 08 claims two entries, both named a; the map keeps only one of them.
  EXPECT_EQ(st.root().size(), 1u);
  std::string text;
  EXPECT_TRUE(st.get_narrow("a", text));
  // The narrow text written second, x with its NUL, is the one that remains.
  EXPECT_EQ(text, "x");
}

TEST(StorageBlocks, ParseReplacesEarlierContents) {
  CInMemStorage st;
  ASSERT_TRUE(st.set_int("old", 1));
  CInMemStorage src;
  ASSERT_TRUE(src.set_int("new", 2));
  const bytes_t block = to_bytes(src);
  EXPECT_EQ(parse_bytes(st, block), block.size());
  std::int32_t v = 0;
  // parse cleared the old entry before reading the block.
  EXPECT_FALSE(st.get_int("old", v));
  EXPECT_TRUE(st.get_int("new", v));
}

}  // namespace
