/*
 * Tests the lookup table image that maps a domain key to manifest file names.
 * lookup_table_builder_t writes an image from directories and entries, and walk_lookup_table reads
 * it back for one key, returning the entries found and a walk_end_t that says how the walk ended.
 * The tests read built images whole, damaged at one offset, or cut short, and check both the
 * entries and the traced message. Offsets follow the built layout: a bucket table of 4-byte entry
 * offsets from byte 552, per-directory string offsets from 1364, then 17-byte entries.
 */
#include "manifest/locations/lookup_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/locations/lookup_table_builder.h"
#include "platform/bytes.h"
#include "tracecore/test_sink.h"

namespace {

using manifests::locations::lookup_hash;
using manifests::locations::lookup_table_builder_t;
using manifests::locations::manifest_names;
using manifests::locations::walk_end_t;
using manifests::locations::walk_lookup_table;

// One entry for builder_of: key, index of a directory that builder_of added, file name and the
// alien flag passed to add_entry.
struct row_t {
  const char* key;
  int directory;
  const char* file;
  bool alien = false;
};

// A builder with two directories and the given entries.
lookup_table_builder_t builder_of(const std::vector<row_t>& rows) {
  lookup_table_builder_t b;
  b.add_directory("C:\\m\\");
  b.add_directory("D:\\alien\\");
  for (const auto& r : rows) b.add_entry(r.key, static_cast<std::uint32_t>(r.directory), r.file, r.alien);
  return b;
}

// Writes a little-endian 32-bit value; a failed ASSERT returns from this helper only, which skips
// the write while the test goes on.
void put32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t v) {
  ASSERT_LE(at + 4, image.size());
  platform::store_le32(image.data() + at, v);
}

std::uint32_t get32(const std::vector<std::uint8_t>& image, std::size_t at) {
  return platform::load_le32(image.data() + at);
}

TEST(LookupTable, Hash) {
  // The expected values fit a start of 16 mixed with each byte by XOR and kept to seven bits: 16
  // XOR 97 ('a') is 113, and 16 XOR 0xFF is 239, masked to 111, so keys land in 128 buckets.
  EXPECT_EQ(lookup_hash(""), 16);
  EXPECT_EQ(lookup_hash("a"), (16 ^ 'a') & 0x7F);
  EXPECT_EQ(lookup_hash("\xFF"), (16 ^ 0xFF) & 0x7F);
  // Any rearrangement of the same bytes falls into the same bucket.
  EXPECT_EQ(lookup_hash("example.com"), lookup_hash("moc.elpmaxe"));
}

TEST(LookupTable, NamesFromBuiltImages) {
  struct case_t {
    const char* what;
    std::vector<row_t> rows;
    const char* domain;
    const char* names;
  };
  // Each name is the directory joined to the file; names are separated by newlines, and alien
  // entries get an alien| prefix. A name is dropped when an earlier listed name contains it,
  // prefix included, so a.xml after a.xml.bak or after alien|C:\m\a.xml goes.
  const case_t cases[] = {
      {.what = "one entry", .rows = {{"example.com", 0, "a.xml"}}, .domain = "example.com", .names = "C:\\m\\a.xml"},
      {.what = "unknown domain", .rows = {{"example.com", 0, "a.xml"}}, .domain = "example.org", .names = ""},
      {.what = "empty table", .rows = {}, .domain = "example.com", .names = ""},
      {.what = "several in chain order",
       .rows = {{"example.com", 0, "b.xml"}, {"example.com", 1, "a.xml"}, {"example.com", 0, "c.xml"}},
       .domain = "example.com",
       .names = "C:\\m\\b.xml\nD:\\alien\\a.xml\nC:\\m\\c.xml"},
      {.what = "a colliding key in the same bucket is passed over",
       .rows = {{"moc.elpmaxe", 0, "other.xml"}, {"example.com", 0, "a.xml"}, {"moc.elpmaxe", 0, "x.xml"},
                {"example.com", 0, "b.xml"}},
       .domain = "example.com",
       .names = "C:\\m\\a.xml\nC:\\m\\b.xml"},
      {.what = "the colliding key finds its own",
       .rows = {{"moc.elpmaxe", 0, "other.xml"}, {"example.com", 0, "a.xml"}},
       .domain = "moc.elpmaxe",
       .names = "C:\\m\\other.xml"},
      {.what = "keys compare byte for byte", .rows = {{"Example.com", 0, "a.xml"}}, .domain = "example.com", .names = ""},
      {.what = "alien entry",
       .rows = {{"example.com", 1, "p.xml", true}},
       .domain = "example.com",
       .names = "alien|D:\\alien\\p.xml"},
      {.what = "duplicate name once",
       .rows = {{"example.com", 0, "a.xml"}, {"example.com", 0, "a.xml"}},
       .domain = "example.com",
       .names = "C:\\m\\a.xml"},
      {.what = "a name contained in an earlier one is dropped",
       .rows = {{"example.com", 0, "a.xml.bak"}, {"example.com", 0, "a.xml"}},
       .domain = "example.com",
       .names = "C:\\m\\a.xml.bak"},
      {.what = "the own name after its alien form is dropped",
       .rows = {{"example.com", 0, "a.xml", true}, {"example.com", 0, "a.xml"}},
       .domain = "example.com",
       .names = "alien|C:\\m\\a.xml"},
      {.what = "the alien form after the own name is kept",
       .rows = {{"example.com", 0, "a.xml"}, {"example.com", 0, "a.xml", true}},
       .domain = "example.com",
       .names = "C:\\m\\a.xml\nalien|C:\\m\\a.xml"},
      {.what = "empty key", .rows = {{"", 0, "a.xml"}}, .domain = "", .names = "C:\\m\\a.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = builder_of(c.rows).build();
    auto walk = walk_lookup_table(image, c.domain);
    // Every case here is undamaged, so each walk, even one that finds nothing, must end complete.
    EXPECT_EQ(walk.end, walk_end_t::complete);
    EXPECT_EQ(manifest_names(walk.entries), c.names);
  }
}

TEST(LookupTable, BuiltHeaderDescribesTheImage) {
  auto b = builder_of({{"example.com", 0, "a.xml"}, {"example.org", 1, "b.xml"}});
  auto image = b.build();
  ASSERT_GE(image.size(), 1364u);
  // Header: a 4-byte magic, then 32-bit fields at 4, 8, 12, 16 and 20 expected to hold 1, the
  // image size, two directories, two entries and the first entry's offset.
  EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "QVLT");
  EXPECT_EQ(get32(image, 4), 1u);
  EXPECT_EQ(get32(image, 8), image.size());
  EXPECT_EQ(get32(image, 12), 2u);
  EXPECT_EQ(get32(image, 16), 2u);
  EXPECT_EQ(get32(image, 20), b.entry_offset(0));
  // The first entry follows the two 4-byte directory offsets, and each entry takes 17 bytes, so
  // the second starts 17 bytes later.
  EXPECT_EQ(b.entry_offset(0), 1364u + 2 * 4);
  EXPECT_EQ(b.entry_offset(1), b.entry_offset(0) + 17);
  // The bucket of each key points at its entry.
  EXPECT_EQ(get32(image, 552 + 4 * lookup_hash("example.com")), b.entry_offset(0));
  EXPECT_EQ(get32(image, 552 + 4 * lookup_hash("example.org")), b.entry_offset(1));
  // The 300 bytes between the bucket table's end at 1064 and the directory offsets at 1364 are
  // zero in a built image.
  for (std::size_t at = 1064; at < 1364; ++at) ASSERT_EQ(image[at], 0) << at;
}

TEST(LookupTable, BuilderRefusesAnUnknownDirectory) {
  lookup_table_builder_t b;
  b.add_directory("C:\\m\\");
  // Only directory 0 exists, so naming directory 1 throws at add_entry.
  EXPECT_THROW(b.add_entry("example.com", 1, "a.xml", false), std::out_of_range);
}

// A table from another process: damaged in one place each, the walk keeps what it found before
// the damage, ends there and says so.
TEST(LookupTable, DamagedTablesEndTheWalk) {
  // Three entries under one key, chained e0, e1, e2 from the key's bucket; e1 lies in directory 1,
  // the others in directory 0.
  const std::vector<row_t> rows = {{"example.com", 0, "a.xml"}, {"example.com", 1, "b.xml"}, {"example.com", 0, "c.xml"}};
  auto b = builder_of(rows);
  const auto good = b.build();
  // The damage functions use each entry's key offset at +0, directory number at +4, file offset at
  // +8 and next-entry offset at +13.
  const std::uint32_t e0 = b.entry_offset(0), e1 = b.entry_offset(1), e2 = b.entry_offset(2);
  const std::size_t bucket = 552 + 4 * lookup_hash("example.com");

  struct case_t {
    const char* what;
    void (*damage)(std::vector<std::uint8_t>&, std::uint32_t e0, std::uint32_t e1, std::uint32_t e2, std::size_t bucket);
    walk_end_t end;
    std::size_t found;
    const char* traced;
  };
  // found counts entries kept before the stop: a loop is noticed only after every entry on it was
  // read, while a bad key, file or directory stops before that entry is kept; key offset 0 is
  // refused like one past the end.
  const case_t cases[] = {
      {.what = "chain loops back to its start",
       .damage = [](auto& im, auto e0, auto, auto e2, auto) { put32(im, e2 + 13, e0); },
       .end = walk_end_t::loop, .found = 3, .traced = "chain loops"},
      {.what = "entry points at itself",
       .damage = [](auto& im, auto e0, auto, auto, auto) { put32(im, e0 + 13, e0); },
       .end = walk_end_t::loop, .found = 1, .traced = "chain loops"},
      {.what = "loop into the middle of the chain",
       .damage = [](auto& im, auto, auto e1, auto e2, auto) { put32(im, e2 + 13, e1); },
       .end = walk_end_t::loop, .found = 3, .traced = "chain loops"},
      {.what = "bucket beyond the table",
       .damage = [](auto& im, auto, auto, auto, auto bucket) { put32(im, bucket, 0xFFFFFFF0u); },
       .end = walk_end_t::bad_entry, .found = 0, .traced = "entry outside the table"},
      {.what = "next entry runs over the end",
       .damage = [](auto& im, auto, auto e1, auto, auto) { put32(im, e1 + 13, static_cast<std::uint32_t>(im.size() - 16)); },
       .end = walk_end_t::bad_entry, .found = 2, .traced = "entry outside the table"},
      {.what = "next entry exactly at the end",
       .damage = [](auto& im, auto, auto e1, auto, auto) { put32(im, e1 + 13, static_cast<std::uint32_t>(im.size())); },
       .end = walk_end_t::bad_entry, .found = 2, .traced = "entry outside the table"},
      {.what = "key offset beyond the table",
       .damage = [](auto& im, auto, auto e1, auto, auto) { put32(im, e1, 0x7FFFFFFFu); },
       .end = walk_end_t::bad_string, .found = 1, .traced = "string outside the table"},
      {.what = "key offset 0",
       .damage = [](auto& im, auto e0, auto, auto, auto) { put32(im, e0, 0); },
       .end = walk_end_t::bad_string, .found = 0, .traced = "string outside the table"},
      {.what = "file offset beyond the table",
       .damage = [](auto& im, auto, auto, auto e2, auto) { put32(im, e2 + 8, static_cast<std::uint32_t>(im.size())); },
       .end = walk_end_t::bad_string, .found = 2, .traced = "string outside the table"},
      {.what = "directory number beyond the table",
       .damage = [](auto& im, auto, auto e1, auto, auto) { put32(im, e1 + 4, 0xFFFFFFFFu); },
       .end = walk_end_t::bad_directory, .found = 1, .traced = "directory number outside the table"},
      {.what = "directory string beyond the table",
       .damage = [](auto& im, auto, auto, auto, auto) { put32(im, 1364 + 4, 0xFFFFFFFFu); },
       .end = walk_end_t::bad_string, .found = 1, .traced = "string outside the table"},
      {.what = "file name without its NUL: the last bytes of the table",
       .damage = [](auto& im, auto, auto, auto e2, auto) { put32(im, e2 + 8, static_cast<std::uint32_t>(im.size() - 1));
                                                // The file offset points at the last byte, which
                                                // becomes 'x', so no NUL follows before the end.
                                                im.back() = 'x'; },
       .end = walk_end_t::bad_string, .found = 2, .traced = "string outside the table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh copy of the good image, so damage from earlier cases does not
    // carry over.
    auto image = good;
    c.damage(image, e0, e1, e2, bucket);
    tracecore::testing::capture_t trace;
    auto walk = walk_lookup_table(image, "example.com");
    EXPECT_EQ(walk.end, c.end);
    EXPECT_EQ(walk.entries.size(), c.found);
    EXPECT_TRUE(trace.contains(std::string("lookup table: ") + c.traced)) << trace.dump();
  }
}

TEST(LookupTable, KeyWithoutNulAtTheEndOfTheTable) {
  // The only key is the table's last string; without its NUL it cannot be compared.
  lookup_table_builder_t b;
  b.add_directory("C:\\m\\");
  b.add_entry("example.com", 0, "a.xml", false);
  auto image = b.build();
  // Strings are stored directory, key, file: make the key the last string instead.
  std::uint32_t key_at = static_cast<std::uint32_t>(image.size() - 3);
  image[image.size() - 3] = 'e';
  image[image.size() - 2] = 'x';
  image[image.size() - 1] = 'x';
  put32(image, b.entry_offset(0), key_at);
  tracecore::testing::capture_t trace;
  auto walk = walk_lookup_table(image, "example.com");
  EXPECT_EQ(walk.end, walk_end_t::bad_string);
  EXPECT_TRUE(walk.entries.empty());
}

TEST(LookupTable, TooSmallForTheBucketTable) {
  // Any size below 1064, where the 128 four-byte buckets starting at 552 end, is refused with
  // no_buckets.
  for (std::size_t size : {0u, 1u, 552u, 1063u}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> image(size, 0xFF);
    tracecore::testing::capture_t trace;
    auto walk = walk_lookup_table(image, "example.com");
    EXPECT_EQ(walk.end, walk_end_t::no_buckets);
    EXPECT_TRUE(trace.contains("lookup table: no bucket table"));
  }
  // Exactly the bucket table, all chains empty: a complete walk that finds nothing.
  std::vector<std::uint8_t> image(1064, 0);
  EXPECT_EQ(walk_lookup_table(image, "example.com").end, walk_end_t::complete);
}

// Every prefix of a good table is a table cut short: the walk never reaches past it, and what
// it finds is a prefix of what the whole table lists.
TEST(LookupTable, EveryCutOfAGoodTable) {
  // The middle key falls in the same bucket but has different bytes, so the whole walk for
  // example.com lists two entries.
  auto image = builder_of({{"example.com", 0, "a.xml"}, {"moc.elpmaxe", 1, "x.xml"}, {"example.com", 1, "b.xml"}}).build();
  auto whole = walk_lookup_table(image, "example.com").entries;
  ASSERT_EQ(whole.size(), 2u);
  for (std::size_t n = 0; n < image.size(); ++n) {
    std::vector<std::uint8_t> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n));
    auto walk = walk_lookup_table(cut, "example.com");
    // A cut never adds entries: those found match the whole walk in order, and a walk that ends
    // complete must have found them all.
    ASSERT_LE(walk.entries.size(), whole.size()) << n;
    for (std::size_t i = 0; i < walk.entries.size(); ++i) {
      EXPECT_EQ(walk.entries[i].file, whole[i].file) << n;
      EXPECT_EQ(walk.entries[i].directory, whole[i].directory) << n;
    }
    if (walk.end == walk_end_t::complete) {
      EXPECT_EQ(walk.entries.size(), whole.size()) << n;
    }
  }
}

TEST(LookupTable, OverlongNamesAndEntryCountAreBounded) {
  // A file name of exactly kMaxLookupName characters is too long: its entry is skipped and traced,
  // but the walk goes on to a.xml and ends complete.
  std::string long_file(manifests::locations::kMaxLookupName, 'f');
  auto image = builder_of({{"example.com", 0, long_file.c_str()}, {"example.com", 0, "a.xml"}}).build();
  tracecore::testing::capture_t trace;
  auto walk = walk_lookup_table(image, "example.com");
  EXPECT_EQ(walk.end, walk_end_t::complete);
  ASSERT_EQ(walk.entries.size(), 1u);
  EXPECT_EQ(walk.entries[0].file, "a.xml");
  EXPECT_TRUE(trace.contains("lookup table: name too long"));

  lookup_table_builder_t many;
  many.add_directory("C:\\m\\");
  // One entry more than kMaxLookupEntries under one key: the walk ends with too_many after keeping
  // exactly the limit.
  for (std::size_t i = 0; i <= manifests::locations::kMaxLookupEntries; ++i)
    many.add_entry("example.com", 0, std::to_string(i) + ".xml", false);
  auto big = walk_lookup_table(many.build(), "example.com");
  EXPECT_EQ(big.end, walk_end_t::too_many);
  EXPECT_EQ(big.entries.size(), manifests::locations::kMaxLookupEntries);
}

}  // namespace
