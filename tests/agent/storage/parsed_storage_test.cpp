// The entries of a parsed storage share one arena per parse: the handles callers keep must stay
// valid after the storage (and every other entry) is gone, and a parsed entry must take changes
// as one built by hand does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "agent/storage/in_mem_storage.h"
#include "block_test_util.h"

namespace {

using namespace storage_test;
using serialization::CMemoryObjectEx;

// A storage with an entry of every kind, nested as the messages nest them.
bytes_t sample_block() {
  CInMemStorage st;
  EXPECT_TRUE(st.set_int("requestID", 7));
  auto data = st.get_section("datatofillin", true);
  EXPECT_TRUE(st.set_wide("profilename", u"Work mail", data.get()));
  auto items = st.get_sections_array("profileitems", true, data.get());
  for (int i = 0; i < 3; ++i) {
    CSSection& item = *items->append();
    EXPECT_TRUE(st.set_narrow("dbname", "field" + std::to_string(i), &item));
    EXPECT_TRUE(st.set_wide("value", u"value-" + std::u16string(1, char16_t(u'0' + i)), &item));
  }
  st.get_values_array("names", kind_narrow, true)->append("abc", 4);
  return to_bytes(st);
}

std::string narrow_of(const CMemoryObjectEx& block) {
  auto bytes = block.bytes();
  return std::string(bytes.begin(), bytes.end());
}

struct kept_case {
  const char* what;
  // Takes a handle from the parsed storage; returns what reading it later gives.
  std::function<std::function<std::string()>(CInMemStorage&)> keep;
  std::string expected;
};

TEST(ParsedStorage, HandlesOutliveTheStorageTheyCameFrom) {
  const kept_case cases[] = {
      {.what = "a value of the root",
       .keep = [](CInMemStorage& st) {
         auto v = st.find_value("requestID");
         return std::function<std::string()>([v] { return narrow_of(v->block()); });
       },
       .expected = std::string("\x07\0\0\0", 4)},
      {.what = "a sub-section, read through its entries",
       .keep = [](CInMemStorage& st) {
         auto s = st.find_section("datatofillin");
         return std::function<std::string()>([s] {
           std::string names;
           for (const auto& [name, entry] : s->entries()) names += name + ";";
           return names;
         });
       },
       .expected = "profileitems;profilename;"},
      {.what = "a section of an array",
       .keep = [](CInMemStorage& st) {
         std::vector<std::shared_ptr<const CSSection>> items;
         EXPECT_TRUE(st.read_sections("profileitems", items, st.find_section("datatofillin").get()));
         auto last = items.at(2);
         return std::function<std::string()>([last] {
           auto v = last->find_as<CSValue>("dbname");
           return v ? narrow_of(v->block()) : std::string("missing");
         });
       },
       .expected = std::string("field2\0", 7)},
      {.what = "an element of a value array",
       .keep = [](CInMemStorage& st) {
         auto element = st.root().find_as<CSValuesArray>("names")->items().at(0);
         return std::function<std::string()>([element] { return narrow_of(*element); });
       },
       .expected = std::string("abc\0", 4)},
  };
  const bytes_t block = sample_block();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::function<std::string()> later;
    {
      auto st = std::make_unique<CInMemStorage>();
      ASSERT_EQ(parse_bytes(*st, block), block.size());
      later = c.keep(*st);
      st.reset();
      // A second parse's arena takes the place of the first in the heap.
      CInMemStorage other;
      ASSERT_EQ(parse_bytes(other, sample_block()), block.size());
    }
    EXPECT_EQ(later(), c.expected);
  }
}

struct change_case {
  const char* what;
  std::function<void(CInMemStorage&, CSSection& item)> change;
  std::string expected_dbname;
  std::size_t expected_entries;
};

// A parsed section keeps taking changes after its parse, and a value moved out of it owns its
// bytes: the block it came from is gone by the time they are read.
TEST(ParsedStorage, ParsedSectionsTakeChangesLikeOnesBuiltByHand) {
  const change_case cases[] = {
      {.what = "a value replaced by a longer one",
       .change = [](CInMemStorage& st, CSSection& item) { ASSERT_TRUE(st.set_narrow("dbname", "a longer name", &item)); },
       .expected_dbname = "a longer name",
       .expected_entries = 2},
      {.what = "a value overwritten in place",
       .change = [](CInMemStorage& st, CSSection& item) { ASSERT_TRUE(st.set_narrow("dbname", "FIELD1", &item)); },
       .expected_dbname = "FIELD1",
       .expected_entries = 2},
      {.what = "entries added before and after",
       .change = [](CInMemStorage& st, CSSection& item) {
         ASSERT_TRUE(st.set_int("a", 1, &item));
         ASSERT_TRUE(st.set_int("zz", 2, &item));
         ASSERT_TRUE(st.get_section("sub", true, &item));
       },
       .expected_dbname = "field1",
       .expected_entries = 5},
      {.what = "an entry erased, another put in its place",
       .change = [](CInMemStorage& st, CSSection& item) {
         ASSERT_TRUE(st.remove("value", &item));
         ASSERT_TRUE(st.set_wide("value2", u"x", &item));
       },
       .expected_dbname = "field1",
       .expected_entries = 2},
      {.what = "cleared and refilled",
       .change = [](CInMemStorage& st, CSSection& item) {
         item.clear();
         ASSERT_TRUE(st.set_narrow("dbname", "new", &item));
       },
       .expected_dbname = "new",
       .expected_entries = 1},
  };
  const bytes_t block = sample_block();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<const CSSection> item;
    CMemoryObjectEx taken;
    {
      CInMemStorage st;
      ASSERT_EQ(parse_bytes(st, block), block.size());
      std::vector<std::shared_ptr<const CSSection>> items;
      ASSERT_TRUE(st.read_sections("profileitems", items, st.find_section("datatofillin").get()));
      auto changed = std::const_pointer_cast<CSSection>(items.at(1));
      c.change(st, *changed);
      // The storage writes what changed, and reads it back the same.
      const bytes_t again = to_bytes(st);
      CInMemStorage back;
      ASSERT_EQ(parse_bytes(back, again), again.size());
      EXPECT_EQ(to_bytes(back), again);
      auto profile = st.find_section("datatofillin")->find_as<CSValue>("profilename");
      taken = std::move(std::const_pointer_cast<CSValue>(profile)->block());
      item = changed;
    }
    std::string dbname;
    CInMemStorage reader;
    EXPECT_TRUE(reader.get_narrow("dbname", dbname, item.get()));
    EXPECT_EQ(dbname, c.expected_dbname);
    EXPECT_EQ(item->size(), c.expected_entries);
    EXPECT_EQ(wide_value_text(taken.bytes()), u"Work mail");
  }
}

// Copies of a parsed section, and sections moved into, hold their own nodes: they outlive the
// parse, its storage and every handle into it.
TEST(ParsedStorage, CopiedAndMovedSectionsOutliveTheirParse) {
  const bytes_t block = sample_block();
  CSSection copied, assigned, moved, move_assigned;
  {
    CInMemStorage st;
    ASSERT_EQ(parse_bytes(st, block), block.size());
    auto data = st.get_section("datatofillin", false);
    ASSERT_TRUE(data);
    CSSection copy(*data);
    copied = copy;
    assigned = *data;
    CSSection from(*data);
    moved = CSSection(std::move(from));
    CSSection other(*data);
    move_assigned = std::move(other);
    EXPECT_TRUE(other.empty());
  }
  for (const CSSection* s : {&copied, &assigned, &moved, &move_assigned}) {
    ASSERT_EQ(s->size(), 2u);
    std::u16string name;
    CInMemStorage reader;
    EXPECT_TRUE(reader.get_wide("profilename", name, s));
    EXPECT_EQ(name, u"Work mail");
  }
}

// A parse that stops early or is refused leaves nothing behind that a later parse would trip on.
TEST(ParsedStorage, AStoppedParseKeepsWhatItReadValid) {
  bytes_t block = sample_block();
  block.resize(block.size() - 3);  // the last value's bytes run past the end
  std::shared_ptr<const CSSection> data;
  {
    CInMemStorage st;
    read_error why = read_error::none;
    parse_bytes(st, block, &why);
    EXPECT_EQ(why, read_error::truncated);
    data = st.find_section("datatofillin");
  }
  ASSERT_TRUE(data);
  std::u16string name;
  CInMemStorage reader;
  EXPECT_TRUE(reader.get_wide("profilename", name, data.get()));
  EXPECT_EQ(name, u"Work mail");
}

}  // namespace
