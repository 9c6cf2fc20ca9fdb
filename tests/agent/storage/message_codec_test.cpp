// Message bodies: each encoder writes its golden block byte for byte, each golden block decodes
// to its record, and decoding follows the initial-value and carry-over rules.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "agent/storage/message_codec.h"
#include "block_test_util.h"

namespace {

using namespace storage_test;
using namespace ffactions;

// One window handle stands for both windows of every request case.
constexpr window_handle_t kWnd = 0x000A01F2;
// Manifest name shared by the fill-in and profile-operation requests.
const std::u16string kManifestName = u"alien|C:\\QV\\example.xml";
// Manifest text carried only by the create-manifest request.
const std::string kNewManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<manifest name=\"example\"><form index=\"0\"/></manifest>";

// Ties a fixture file to the encoder that must produce it and to the decode check that must read
// it back.
struct golden_case {
  const char* file;
  std::function<void(CInMemStorage&)> encode;
  // Decodes the parsed block into a fresh record and compares it with the expected one.
  std::function<void(const CInMemStorage&)> check_decode;
};

// Decodes into `r`; a decoder that can refuse must not have refused.
template <class R>
void decode_whole(const CInMemStorage& st, R& r) {
  // decltype does not evaluate decode. if constexpr discards the branches that do not match, so
  // decoders returning void, bool or decode_error all compile here.
  if constexpr (std::is_void_v<decltype(decode(st, r))>) {
    decode(st, r);
  } else if constexpr (std::is_same_v<decltype(decode(st, r)), bool>) {
    EXPECT_TRUE(decode(st, r));
  } else {
    EXPECT_EQ(decode(st, r), decode_error::none);
  }
}

// The encoder is a parameter because some record types have more than one encoder.
template <class R, class Encode>
golden_case make_case(const char* file, R expected_record, Encode enc) {
  // Shared: a record holding credentials cannot be copied.
  auto expected = std::make_shared<const R>(std::move(expected_record));
  // Both lambdas copy `file` and the shared pointer, so a case stays usable after make_case
  // returns, and copying a case copies only the pointer.
  return {file, [=](CInMemStorage& st) { enc(*expected, st); },
          [=](const CInMemStorage& st) {
            R got{};
            decode_whole(st, got);
            EXPECT_EQ(got, *expected) << file;
          }};
}

// Builds a profile item from the six fields the decode tests compare, wrapping the value in
// platform::secret_u16_t.
profile_item_t item(std::int32_t value_op, std::int32_t displayname_op, std::u16string_view displayname,
                    std::u16string_view value, std::string_view dbname, std::int32_t memid) {
  profile_item_t i;
  i.value_op = value_op;
  i.displayname_op = displayname_op;
  i.displayname = displayname;
  i.value = platform::secret_u16_t(value);
  i.dbname = dbname;
  i.memid = memid;
  return i;
}

// The record stored in notice4_senddata.bin, with two items, one value holding a non-ASCII
// character.
data_notice_t golden_data_notice() {
  data_notice_t n;
  n.request_id = 1002;
  n.manifest_xml = u"<manifest/>";
  n.is_change_password_profile = true;
  n.data.operation = 3;
  n.data.profile_index = 2;
  n.data.profile_name = u"Work mail";
  n.data.qlink_name = u"";
  n.data.submit_profile = 1;
  n.data.update_date = "2024-05-01 10:30";
  n.data.form_index = 0;
  n.data.qlwocred = false;
  n.data.items.push_back(item(0, 0, u"User name", u"M\u00fcller", "user", 1));
  n.data.items.push_back(item(1, 1, u"Password", u"s3cret", "pwd", 2));
  return n;
}

std::vector<golden_case> golden_cases() {
  // One generic lambda serves each record whose single encode overload fits. agent_request_t and
  // training_request_t each have two encoders, so their cases name one explicitly.
  auto enc = [](const auto& r, CInMemStorage& st) { encode(r, st); };
  return {
      make_case("notice1_requestaborted.bin", aborted_notice_t{0x12345678}, enc),
      make_case("notice2_qvagentversion.bin", version_notice_t{0x4300}, enc),
      make_case("notice3_highlight.bin", highlight_notice_t{1001, 7, 3}, enc),
      make_case("notice4_senddata.bin", golden_data_notice(), enc),
      make_case("code1_fillin.bin", agent_request_t{33, kWnd, kWnd, 0, kManifestName, 1, -1},
                [](const agent_request_t& r, CInMemStorage& st) { encode_fillin_request(r, st); }),
      make_case("code2_createmanifest.bin", training_request_t{34, kWnd, kWnd, "a.xml\nb.xml", kNewManifest},
                [](const training_request_t& r, CInMemStorage& st) { encode_create_manifest(r, st); }),
      make_case("code3_profileoperation.bin", agent_request_t{35, kWnd, kWnd, 3, kManifestName, 1, 4},
                [](const agent_request_t& r, CInMemStorage& st) { encode_profile_operation(r, st); }),
      make_case("code4_changepassword.bin", training_request_t{36, kWnd, kWnd, "a.xml\nb.xml", ""},
                [](const training_request_t& r, CInMemStorage& st) { encode_change_password(r, st); }),
      make_case("code5_highlightrect.bin", highlight_rect_t{{100, 200, 340, 224}, 3}, enc),
      make_case("code6_replywindow.bin", reply_window_t{kWnd}, enc),
  };
}

TEST(MessageGolden, EncodersWriteTheGoldenBlocks) {
  for (const auto& c : golden_cases()) {
    CInMemStorage st;
    c.encode(st);
    // to_bytes also checks that serialize's returned length matches the block, so this compares
    // whole blocks byte for byte.
    EXPECT_EQ(to_bytes(st), fixture(c.file)) << c.file;
  }
}

TEST(MessageGolden, GoldenBlocksDecodeToTheirRecords) {
  for (const auto& c : golden_cases()) {
    const bytes_t block = fixture(c.file);
    CInMemStorage st;
    // ASSERT stops at the first fixture that does not read cleanly, before its decode check runs.
    ASSERT_EQ(read_block(block, st), read_error::none) << c.file;
    c.check_decode(st);
  }
}

// --- Initial values ------------------------------------------------------------------------

TEST(MessageDecode, AbsentEntriesLeaveTheInitialValues) {
  // A storage with no entries: each decoder must leave its record as it started.
  CInMemStorage empty;
  highlight_notice_t h;
  decode(empty, h);
  // The second field starts at -1 rather than 0, and an empty storage must not change it.
  EXPECT_EQ(h, (highlight_notice_t{0, -1, 0}));
  aborted_notice_t a;
  decode(empty, a);
  EXPECT_EQ(a.request_id, 0u);
  version_notice_t v;
  // The version decoder is the only one here that reports a missing entry, by returning false
  // while leaving version at 0.
  EXPECT_FALSE(decode(empty, v)) << "no version in the block";
  EXPECT_EQ(v.version, 0);
  data_notice_t d;
  EXPECT_EQ(decode(empty, d), decode_error::none);
  // Absent entries are not an error for the data notice; decode_error::none comes back with a
  // default record.
  EXPECT_EQ(d, data_notice_t{});
  EXPECT_TRUE(d.data.items.empty());
  // A code-1 body has no "operation": the field keeps its value.
  agent_request_t r;
  r.operation = 9;
  CInMemStorage fillin;
  // encode_fillin_request writes no operation entry, so decoding sets manifest_name but leaves the
  // 9 already in operation.
  encode_fillin_request(agent_request_t{1, 2, 3, 0, u"m", 0, -1}, fillin);
  decode(fillin, r);
  EXPECT_EQ(r.operation, 9);
  EXPECT_EQ(r.manifest_name, u"m");
}

TEST(MessageDecode, AnUnreadableBlockLeavesTheInitialValues) {
  // Differs from header() only in the byte after the first eight, which is enough for read_block
  // to refuse the whole block.
  const bytes_t bad = from_hex("A2494DF3 D91E9F88 02 01 00");  // a version we do not know
  CInMemStorage st;
  EXPECT_EQ(read_block(bad, st), read_error::bad_header);
  highlight_notice_t h;
  decode(st, h);
  // A refused read leaves st with nothing the decoder can take, so h keeps its default.
  EXPECT_EQ(h, highlight_notice_t{});
}

TEST(MessageDecode, EntriesOfAnotherKindAreIgnored) {
  CInMemStorage st;
  // accID is made a section, and datatofillin an integer, the opposite of what the decoders
  // expect, so both are skipped.
  st.get_section("accID", true);
  ASSERT_TRUE(st.set_int("datatofillin", 5));  // not a section
  ASSERT_TRUE(st.set_int("requestID", 44));
  highlight_notice_t h;
  decode(st, h);
  // Only requestID, which has the expected kind, is read; acc_id keeps its initial -1.
  EXPECT_EQ(h, (highlight_notice_t{44, -1, 0}));
  data_notice_t d;
  EXPECT_EQ(decode(st, d), decode_error::none);
  EXPECT_EQ(d.request_id, 44u);
  EXPECT_EQ(d.data, fillin_data_t{});
}

TEST(MessageDecode, ShortIntegersKeepTheHighBytesOfTheInitialValue) {
  CInMemStorage st;
  ASSERT_TRUE(st.set_value("accID", "\x05\x00", 2, 1));  // two bytes over an initial -1
  highlight_notice_t h;
  decode(st, h);
  // The decoder copies the two stored bytes over the low end of the initial 0xFFFFFFFF, so bytes
  // 05 00 give 0xFFFF0005.
  EXPECT_EQ(static_cast<std::uint32_t>(h.acc_id), 0xFFFF0005u);
}

// --- Profile items -------------------------------------------------------------------------

TEST(MessageDecode, ProfileItemsCarryOverFieldsALaterSectionLacks) {
  // Each item section is decoded on top of the item before it, so a field a section lacks keeps
  // the previous item's value.
  CInMemStorage st;
  ASSERT_TRUE(st.set_int("requestID", 5));
  auto data = st.get_section("datatofillin", true);
  auto items = st.get_sections_array("profileitems", true, data.get());
  auto first = items->append();
  ASSERT_TRUE(st.set_int("value_op", 2, first.get()));
  ASSERT_TRUE(st.set_wide("displayname", u"User", first.get()));
  ASSERT_TRUE(st.set_wide("value", u"bob", first.get()));
  ASSERT_TRUE(st.set_narrow("dbname", "user", first.get()));
  ASSERT_TRUE(st.set_int("memid", 10, first.get()));
  auto second = items->append();  // only a new display name
  ASSERT_TRUE(st.set_wide("displayname", u"Password", second.get()));
  // With no entries, this section decodes to an exact copy of the second item.
  items->append();  // empty: a copy of the one before
  auto fourth = items->append();  // its own value and number, the rest inherited
  ASSERT_TRUE(st.set_wide("value", u"pw", fourth.get()));
  ASSERT_TRUE(st.set_int("memid", 11, fourth.get()));
  data_notice_t d;
  EXPECT_EQ(decode(st, d), decode_error::none);
  ASSERT_EQ(d.data.items.size(), 4u);
  EXPECT_EQ(d.data.items[0], item(2, 0, u"User", u"bob", "user", 10));
  EXPECT_EQ(d.data.items[1], item(2, 0, u"Password", u"bob", "user", 10));
  EXPECT_EQ(d.data.items[2], item(2, 0, u"Password", u"bob", "user", 10));
  // Never set in any section, displayname_op stays 0 in all four items.
  EXPECT_EQ(d.data.items[3], item(2, 0, u"Password", u"pw", "user", 11));
}

TEST(MessageDecode, FirstProfileItemStartsFromTheRecordDefaults) {
  CInMemStorage st;
  auto data = st.get_section("datatofillin", true);
  auto items = st.get_sections_array("profileitems", true, data.get());
  ASSERT_TRUE(st.set_wide("value", u"v", items->append().get()));
  data_notice_t d;
  EXPECT_EQ(decode(st, d), decode_error::none);
  ASSERT_EQ(d.data.items.size(), 1u);
  // With no earlier item to inherit from, the missing fields take the profile_item_t defaults: 0,
  // 0, empty strings and memid -1.
  EXPECT_EQ(d.data.items[0], item(0, 0, u"", u"v", "", -1));
}

TEST(MessageDecode, EmptyOrMissingProfileItemsGiveNoItems) {
  // Covers both a missing profileitems array and one present with no sections; neither may produce
  // items.
  for (bool with_array : {false, true}) {
    CInMemStorage st;
    auto data = st.get_section("datatofillin", true);
    ASSERT_TRUE(st.set_int("operation", 3, data.get()));
    if (with_array) st.get_sections_array("profileitems", true, data.get());
    data_notice_t d;
    EXPECT_EQ(decode(st, d), decode_error::none);
    EXPECT_EQ(d.data.operation, 3);
    EXPECT_TRUE(d.data.items.empty());
  }
}

// A notice whose profile items are `sections` sections, the first holding a value of
// `value_units` units and the others only what `fill` puts in them.
struct budget_case {
  // Names the case in SCOPED_TRACE output.
  const char* what;
  // Number of sections appended to profileitems.
  std::size_t sections;
  // Length in UTF-16 units of the first section's value.
  std::size_t value_units;
  bool own_values;  // every section holds its own value (as the Agent writes them)
  decode_error expected;
};

// Cases 3 and 4 decode to the same 1000 items of 4000 units each, yet only the one whose value is
// inherited is refused. The limit therefore does not depend on the decoded size alone.
TEST(MessageDecode, ProfileItemsBeyondTheirBudgetAreRefusedWhole) {
  const budget_case cases[] = {
      {.what = "the most items a profile may have", .sections = max_profile_items, .value_units = 8,
       .own_values = false, .expected = decode_error::none},
      {.what = "one item more", .sections = max_profile_items + 1, .value_units = 8, .own_values = true,
       .expected = decode_error::too_many_items},
      {.what = "a long value inherited by every section", .sections = 1000, .value_units = 4000,
       .own_values = false, .expected = decode_error::too_large},
      {.what = "a long value of its own in every section", .sections = 1000, .value_units = 4000,
       .own_values = true, .expected = decode_error::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CInMemStorage st;
    ASSERT_TRUE(st.set_int("requestID", 77));
    auto data = st.get_section("datatofillin", true);
    ASSERT_TRUE(st.set_int("operation", 3, data.get()));
    auto items = st.get_sections_array("profileitems", true, data.get());
    const std::u16string value(c.value_units, u'p');
    for (std::size_t i = 0; i < c.sections; ++i) {
      auto s = items->append();
      // When own_values is false, only the first section carries the value and the rest inherit
      // it.
      if (i == 0 || c.own_values) {
        ASSERT_TRUE(st.set_wide("value", value, s.get()));
      }
    }
    data_notice_t d;
    const decode_error why = decode(st, d);
    EXPECT_EQ(why, c.expected) << decode_error_text(why);
    // A refusal empties only the items, while requestID and operation are still decoded.
    EXPECT_EQ(d.request_id, 77u);  // the rest of the notice is read all the same
    EXPECT_EQ(d.data.operation, 3);
    if (c.expected == decode_error::none) {
      ASSERT_EQ(d.data.items.size(), c.sections);
      // The last item must hold the full value, whether it was inherited or its own.
      EXPECT_EQ(d.data.items.back().value.view(), value);
    } else {
      EXPECT_TRUE(d.data.items.empty());
    }
  }
}

// --- Window handles ------------------------------------------------------------------------

TEST(MessageWindows, HandlesTravelAsSignExtended32BitIntegers) {
  EXPECT_EQ(window_to_int(0x000A01F2), 0x000A01F2);
  EXPECT_EQ(window_from_int(0x000A01F2), window_handle_t{0x000A01F2});
  // A handle built from -2 converts back to -2, so the 32-bit integer is sign-extended in both
  // directions.
  EXPECT_EQ(window_to_int(static_cast<window_handle_t>(-2)), -2);
  EXPECT_EQ(window_from_int(-2), static_cast<window_handle_t>(-2));

  // A negative handle must also survive a full pass through storage.
  reply_window_t r{static_cast<window_handle_t>(-3)};
  CInMemStorage st;
  encode(r, st);
  reply_window_t back;
  decode(st, back);
  EXPECT_EQ(back, r);
}

// --- Records of the action requests --------------------------------------------------------

TEST(MessageRecords, RequestRecordsReturnToTheirRestingState) {
  fillin_request_t f{11, 22, fillin_request_t::state_idle, 3};
  f.set_idle();
  // set_idle replaces all four fields whatever they held, including the state the record was built
  // with.
  EXPECT_EQ(f, (fillin_request_t{0, 0, 49, -1}));
  check_request_t c{11, 22, 0};
  c.set_answered();
  // set_answered likewise overwrites all three fields.
  EXPECT_EQ(c, (check_request_t{0, 0, 59}));
}

}  // namespace
