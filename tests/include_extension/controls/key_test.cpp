// Control kinds, keys, key tables and the matching rule.
#include <gtest/gtest.h>

#include <set>

#include "include_extension/controls/ControlKey.h"
#include "include_extension/controls/ControlKind.h"
#include "tracecore/test_sink.h"

namespace qvext::controls {

namespace {

using tracecore::testing::capture_t;

// kind_name and field_type_name number the same words in different orders. A number outside either
// list, negative included, comes back as "NEW " followed by the number.
TEST(ControlKind, NamesFollowTheirOwnOrders) {
  const char* kinds[] = {"unknown", "text", "edit", "psw", "button", "check", "radio", "listbx", "combo"};
  const char* fields[] = {"unknown", "edit", "button", "listbx", "combo", "check", "radio", "text"};
  // The loop bounds equal the two array lengths, 9 and 8; the first number past each list is
  // checked separately below.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(kind_name(i), kinds[i]);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(field_type_name(i), fields[i]);
  EXPECT_EQ(kind_name(9), "NEW 9");
  EXPECT_EQ(kind_name(-1), "NEW -1");
  EXPECT_EQ(field_type_name(8), "NEW 8");
  // The same number names different things in the two orders.
  EXPECT_EQ(kind_name(3), "psw");
  EXPECT_EQ(field_type_name(3), "listbx");
}

// for_control joins form, id and name with dots after replacing every dot inside a part with '_'.
// So ("a.b", "x", "c.d") gives c1 "a_b.x.c_d", while c2 keeps the form unchanged as "a.b".
TEST(ControlKey, ControlRecordFoldsDotsInsideParts) {
  key_record_t r = key_record_t::for_control("a.b", "x", "c.d");
  EXPECT_EQ(r.version, 257);
  EXPECT_EQ(r.c1, "a_b.x.c_d");
  EXPECT_EQ(r.c2, "a.b");
  EXPECT_TRUE(r.c3.empty() && r.c4.empty());

  // With neither id nor name there is no key at all: version 0, an empty encoding with or without
  // a table, and nothing added to the table.
  key_record_t none = key_record_t::for_control("f", "", "");
  EXPECT_EQ(none.version, 0);
  EXPECT_EQ(encode_key(none, nullptr), "");
  key_table_t table;
  EXPECT_EQ(encode_key(none, &table), "");
  EXPECT_EQ(table.size(), 0u) << "an empty key adds nothing to the table";
}

// Table encoding writes each component as the index of its text, appended on first use. Trace:
// "101" (257 in hexadecimal) takes 0, "login.user.u" 1 and "login" 2. The second key reuses 0 and
// 2 and adds 3, and the formless key adds "..q" as 4. The empty c3 and c4 encode as nothing, which
// gives the two trailing dots.
TEST(ControlKey, TableEncodingSharesIndexesAndRoundTrips) {
  key_table_t table;
  std::string first = encode_key(key_record_t::for_control("login", "user", "u"), &table);
  std::string second = encode_key(key_record_t::for_control("login", "pass", "p"), &table);
  std::string outside = encode_key(key_record_t::for_control("", "", "q"), &table);
  EXPECT_EQ(first, "[sid]0.1.2..");
  EXPECT_EQ(second, "[sid]0.3.2..") << "controls of one form share the c2 index";
  EXPECT_EQ(outside, "[sid]0.4...") << "no form: c2 is empty and encodes as nothing";
  EXPECT_EQ(table.texts(), (std::vector<std::string>{"101", "login.user.u", "login", "login.pass.p", "..q"}));

  // Decoding with the same table turns the indexes back into texts, and the version text "101"
  // back into 257.
  key_record_t back = decode_key(second, &table);
  EXPECT_EQ(back.version, 257);
  EXPECT_EQ(back.c1, "login.pass.p");
  EXPECT_EQ(back.c2, "login");
  // Without its table, a table-encoded key means something else entirely.
  EXPECT_EQ(decode_key(second, nullptr).c1, "3");
}

// Text encoding escapes the dots inside a component and every '[', but not ']'. So c1
// "a_b.x[1].c_d" becomes "a_b\.x\[1]\.c_d" and c2 "a.b" becomes "a\.b".
TEST(ControlKey, TextEncodingEscapesDotsAndBrackets) {
  key_record_t r = key_record_t::for_control("a.b", "x[1]", "c.d");
  std::string key = encode_key(r, nullptr);
  EXPECT_EQ(key, "[sid]101.a_b\\.x\\[1]\\.c_d.a\\.b..") << "dots and opening brackets are escaped";
  std::string escaped_bracket = encode_key(key_record_t::for_control("f", "x[1]", "n"), nullptr);
  EXPECT_NE(escaped_bracket.find("x\\[1]"), std::string::npos) << escaped_bracket;
  key_record_t back = decode_key(escaped_bracket, nullptr);
  EXPECT_EQ(back.version, 257);
  // Decoding removes the escapes, so the bracket comes back literal in c1 and is not taken as the
  // start of a new section.
  EXPECT_EQ(back.c1, "f.x[1].n") << "an escaped bracket starts no section";
  EXPECT_EQ(back.c2, "f");
}

TEST(ControlKey, DecodingEdgeCases) {
  // From "101:f.i.n:f", index 0 is "101", 1 is "f.i.n" and 2 is "f". Each row below states only
  // what differs from the defaults, which are version 0 and empty c1 and c2.
  key_table_t table = key_table_t::from_names("101:f.i.n:f");
  struct decode_case_t {
    const char* what;
    const char* key;
    bool with_table = false;
    int version = 0;
    const char* c1 = "";
    const char* c2 = "";
  };
  // In the backslash rows, two backslashes before a dot decode to one, and the dot still separates
  // c1 from c2. Three backslashes decode to two followed by a literal dot, so c1 runs on to
  // "a\\.b" and c2 stays empty.
  const decode_case_t cases[] = {
      {.what = "indexes into the table", .key = "[sid]0.1.2..", .with_table = true, .version = 257, .c1 = "f.i.n",
       .c2 = "f"},
      {.what = "an index out of range decodes as empty", .key = "[sid]0.9.2..", .with_table = true, .version = 257,
       .c2 = "f"},
      {.what = "an index that is not hexadecimal decodes as empty", .key = "[sid]0.zz.2", .with_table = true,
       .version = 257, .c2 = "f"},
      {.what = "missing components decode as empty", .key = "[sid]0.1", .with_table = true, .version = 257,
       .c1 = "f.i.n"},
      {.what = "components beyond the fifth are ignored", .key = "[sid]0.1.2.1.1.1.1", .with_table = true,
       .version = 257, .c1 = "f.i.n", .c2 = "f"},
      {.what = "an empty key", .key = "", .with_table = true},
      {.what = "a key without any section", .key = "no section at all"},
      {.what = "unknown sections are ignored", .key = "[other]x.y[sid]101.a.b..", .version = 257, .c1 = "a",
       .c2 = "b"},
      {.what = "an even run of backslashes escapes nothing", .key = "[sid]101.a\\\\.b..", .version = 257,
       .c1 = "a\\", .c2 = "b"},
      {.what = "an odd run escapes the dot; each backslash followed by one is kept",
       .key = "[sid]101.a\\\\\\.b..", .version = 257, .c1 = "a\\\\.b"},
      {.what = "an unterminated section name", .key = "[sid"},
  };
  for (const auto& c : cases) {
    // Names the row and its key in any failure, since all the rows share one loop.
    SCOPED_TRACE(std::string(c.what) + ": " + c.key);
    key_record_t k = decode_key(c.key, c.with_table ? &table : nullptr);
    EXPECT_EQ(k.version, c.version);
    EXPECT_EQ(k.c1, c.c1);
    EXPECT_EQ(k.c2, c.c2);
  }
}

// A did2 section fills the wide did2 slots one component per slot, with escaped dots restored.
// Slots that no component reaches, up to index 8, stay empty.
TEST(ControlKey, Did2SectionIsDecodedIntoWideTexts) {
  key_record_t k = decode_key("[sid]101.f\\.i\\.n.f..[did2]a.b\\.c.d", nullptr);
  EXPECT_EQ(k.c1, "f.i.n");
  EXPECT_EQ(k.did2[0], u"a");
  EXPECT_EQ(k.did2[1], u"b.c");
  EXPECT_EQ(k.did2[2], u"d");
  EXPECT_TRUE(k.did2[8].empty());

  // With a table, did2 components are plain indexes with no version component first. The UTF-8
  // entry widens to UTF-16, and index 7 lies past the three entries, so it gives an empty slot.
  key_table_t table = key_table_t::from_names("101:x:\xC3\xA9t\xC3\xA9");
  key_record_t t = decode_key("[did2]1.2.7", &table);
  EXPECT_EQ(t.did2[0], u"x");
  EXPECT_EQ(t.did2[1], u"\u00E9t\u00E9");
  EXPECT_TRUE(t.did2[2].empty());
  EXPECT_EQ(t.version, 0) << "a key with no sid section has no version";
}

// from_names splits on ':' and keeps empty and repeated entries at their places. find and intern
// return the first position of a text. at past the end gives nullopt, and intern of a new text
// appends at the current size, here 4.
TEST(KeyTable, NamesRoundTripAndKeepPositions) {
  key_table_t t = key_table_t::from_names("101:a::a");
  EXPECT_EQ(t.size(), 4u) << "positions are what the indexes mean, empty and repeated entries included";
  EXPECT_EQ(*t.at(2), "");
  EXPECT_EQ(t.find("a"), std::optional<std::size_t>(1));
  EXPECT_EQ(t.at(4), std::nullopt);
  EXPECT_EQ(t.to_names(), "101:a::a");
  EXPECT_EQ(t.intern("a"), 1u);
  EXPECT_EQ(t.intern("b"), 4u);
  EXPECT_EQ(key_table_t::from_names("").size(), 0u);
}

// The key table in a form's detection names: ":" separates entries, so a ":" or "^" inside an
// entry is escaped on the way in and restored on the way out, at the same position.
TEST(KeyTable, JoinAndSplitEscapeColonsAndCarets) {
  struct names_case_t {
    const char* what;
    std::vector<std::string> entries{};
    std::string names{};
  };
  const names_case_t cases[] = {
      {.what = "plain entries join as before", .entries = {"101", "f.i.n", "f"}, .names = "101:f.i.n:f"},
      {.what = "a colon inside an id", .entries = {"101", "j_id0:login.j_id0:login:user.u"},
       .names = "101:j_id0^2dot;login.j_id0^2dot;login^2dot;user.u"},
      {.what = "a caret", .entries = {"a^b"}, .names = "a^up;b"},
      {.what = "text that looks like an escape", .entries = {"^2dot;", "^up;"}, .names = "^up;2dot;:^up;up;"},
      {.what = "empty entries keep their places", .entries = {"", "x", ""}, .names = ":x:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    key_table_t table;
    // The cast discards intern's position, which this loop does not need.
    for (const std::string& e : c.entries) static_cast<void>(table.intern(e));
    // intern keeps one of equal texts, so only rows of distinct entries build the same table.
    key_table_t split = split_key_names(c.names);
    // The ":x:" row holds "" twice; intern keeps only one of them, so its table would have two
    // entries and could not join to the expected names.
    if (std::set<std::string>(c.entries.begin(), c.entries.end()).size() == c.entries.size()) {
      EXPECT_EQ(join_key_names(table), c.names);
    }
    EXPECT_EQ(split.texts(), c.entries);
    EXPECT_EQ(join_key_names(split), c.names) << "split and join are inverses";
  }
}

TEST(KeyTable, NamesStoredWithoutEscapesReadAsBefore) {
  struct legacy_case_t {
    const char* what;
    std::string names{};
    std::vector<std::string> entries{};
  };
  const legacy_case_t cases[] = {
      {.what = "a caret not followed by an escape name stays", .names = "a^b:^:c^", .entries = {"a^b", "^", "c^"}},
      {.what = "an escape name cut short stays", .names = "x^2dot:y^up", .entries = {"x^2dot", "y^up"}},
      {.what = "colons split", .names = "101:a::a", .entries = {"101", "a", "", "a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Old names written without escapes: a '^' that does not start a complete escape name, such as
    // "^2dot" without its ';', is kept as a literal caret.
    const key_table_t read = split_key_names(c.names);
    EXPECT_EQ(read.texts(), c.entries);
    // Written back, a lone caret comes out escaped ("^" as "^up;"): not the same bytes, the same
    // entries when read again.
    EXPECT_EQ(split_key_names(join_key_names(read)).texts(), c.entries);
  }
}

// Many texts: the index grows several times and still finds every text at its first position,
// including texts whose hashes collide in a small index and texts that differ only at the end.
TEST(KeyTable, LargeTablesKeepEveryPosition) {
  // The table starts with three entries, so the i-th new text lands at position i + 3. "dup" sits
  // at both 0 and 2, and every lookup must return 0.
  key_table_t t = key_table_t::from_names("dup:x:dup");
  std::vector<std::string> texts;
  for (int i = 0; i < 5000; ++i) texts.push_back("form.c" + std::to_string(i) + ".n");
  for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(t.intern(texts[i]), i + 3) << texts[i];
  for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(t.find(texts[i]), std::optional<std::size_t>(i + 3));
  EXPECT_EQ(t.find("dup"), std::optional<std::size_t>(0)) << "a repeated name keeps its first position";
  EXPECT_EQ(t.intern("dup"), 0u);
  EXPECT_EQ(t.find("form.c5000.n"), std::nullopt);
  EXPECT_EQ(t.find(""), std::nullopt);
  EXPECT_EQ(t.size(), texts.size() + 3) << "looking up a present text adds nothing";
  EXPECT_EQ(key_table_t().find("a"), std::nullopt) << "an empty table finds nothing";
}

// The form-by-form shortcut and room made in advance change no position: a repeated text is
// still found at its first position, whether it was asked for last or not.
TEST(KeyTable, RepeatedTextsAndReservedRoomKeepPositions) {
  // intern_repeated gives the same positions as intern. Trace: "y" appends at 3, "z" at 4, and the
  // empty text at 5 because the size is then 5.
  key_table_t t = key_table_t::from_names("dup:x:dup");
  EXPECT_EQ(t.intern_repeated("dup"), 0u) << "the first of two equal names";
  EXPECT_EQ(t.intern_repeated("dup"), 0u);
  EXPECT_EQ(t.intern("y"), 3u);
  EXPECT_EQ(t.intern_repeated("dup"), 0u) << "after another text";
  EXPECT_EQ(t.intern_repeated("x"), 1u) << "another repeated text replaces the remembered one";
  EXPECT_EQ(t.intern_repeated("z"), 4u);
  EXPECT_EQ(t.intern("z"), 4u);
  EXPECT_EQ(t.intern_repeated(""), 5u) << "the empty text is a text too";
  EXPECT_EQ(t.size(), 6u);

  key_table_t plain, reserved;
  reserved.reserve(3000, 10);  // more texts than the table will get, fewer bytes
  // Each text is distinct, since no two values of i share both i % 7 and i / 3. It is interned and
  // then asked for again at once through intern_repeated, and both calls must agree with the table
  // built without reserve.
  for (int i = 0; i < 2500; ++i) {
    const std::string text = "f" + std::to_string(i % 7) + ".c" + std::to_string(i / 3);
    ASSERT_EQ(reserved.intern(text), plain.intern(text)) << text;
    ASSERT_EQ(reserved.intern_repeated(text), plain.intern(text)) << text;
  }
  EXPECT_EQ(reserved.texts(), plain.texts());
  EXPECT_EQ(reserved.to_names(), plain.to_names());
}

// The collection's key builder and the general encoder agree on the text and on what the
// table learns, in order.
TEST(ControlKey, ControlKeyBuilderAgreesWithTheEncoder) {
  struct control_case_t {
    const char* what;
    std::string form, id, name;
  };
  const std::string long_part(300, 'x');
  const control_case_t cases[] = {
      {.what = "form, id and name", .form = "login", .id = "user", .name = "u"},
      {.what = "a second control of the same form reuses its index", .form = "login", .id = "pass", .name = "p"},
      {.what = "no form", .form = "", .id = "i", .name = "n"},
      {.what = "name only", .form = "f", .id = "", .name = "n"},
      {.what = "id only", .form = "f", .id = "i", .name = ""},
      {.what = "neither id nor name: no key", .form = "f", .id = "", .name = ""},
      {.what = "dots inside parts are folded", .form = "a.b", .id = "x.y", .name = "c.d"},
      {.what = "the unnamed-form marker", .form = std::string(kUnnamedFormMarker), .id = "i", .name = "n"},
      {.what = "brackets and backslashes are kept", .form = "f[1]", .id = "a\\b", .name = "[sid]"},
      {.what = "a part longer than the stack buffer", .form = "f", .id = long_part, .name = long_part},
      {.what = "multi-byte text", .form = "f\xc3\xa9", .id = "\xe2\x82\xac", .name = "n"},
      {.what = "the same control again", .form = "login", .id = "user", .name = "u"},
  };
  // Both tables persist across rows, so repeated forms and the row repeating the first control
  // check that the builder reuses indexes exactly as the encoder does, not just within one key.
  key_table_t built, encoded;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(encode_control_key(c.form, c.id, c.name, built),
              encode_key(key_record_t::for_control(c.form, c.id, c.name), &encoded));
    EXPECT_EQ(built.texts(), encoded.texts());
  }
}

// The quick read of c1 agrees with the full decoding on every shape of key, with and without
// a table.
TEST(ControlKey, QuickC1AgreesWithTheDecoder) {
  // Index 3 holds a text with a backslash before a dot, so a table entry is not mistaken for
  // escaped key text. Every row is checked only for agreement with decode_key, whatever c1 that
  // gives.
  const key_table_t table = key_table_t::from_names("101:f.i.n:f:a\\.b");
  struct c1_case_t {
    const char* what;
    std::string key;
    bool with_table = true;
  };
  const c1_case_t cases[] = {
      {.what = "the plain shape a collection writes", .key = "[sid]0.1.2.."},
      {.what = "no form component", .key = "[sid]0.1..."},
      {.what = "an index past the table", .key = "[sid]0.9.2.."},
      {.what = "an index that is not hexadecimal", .key = "[sid]0.zz.2.."},
      {.what = "an oversized index", .key = "[sid]0.1234567890abcdef0.2.."},
      {.what = "no c1 at all", .key = "[sid]0"},
      {.what = "c1 last, without a dot after it", .key = "[sid]0.3"},
      {.what = "an empty c1", .key = "[sid]0..2.."},
      {.what = "an escaped dot", .key = "[sid]0.1\\.2.."},
      {.what = "a did2 section after the sid", .key = "[sid]0.1.2..[did2]1.2"},
      {.what = "a section before the sid", .key = "[did2]1[sid]0.1.2.."},
      {.what = "text before the section", .key = "x[sid]0.1.2.."},
      {.what = "another section only", .key = "[other]0.1"},
      {.what = "an empty key", .key = ""},
      {.what = "text encoding, no table", .key = "[sid]101.a_b\\.x.c..", .with_table = false},
      {.what = "the plain shape without a table", .key = "[sid]0.1.2..", .with_table = false},
      {.what = "text: a doubled backslash before a dot ends c1", .key = "[sid]101.a\\\\.b.c..", .with_table = false},
      {.what = "text: an escaped dot ends the key", .key = "[sid]101.f\\.", .with_table = false},
      {.what = "text: no c1 at all", .key = "[sid]101", .with_table = false},
      {.what = "text: an empty c1", .key = "[sid]101..f..", .with_table = false},
      {.what = "text: an escaped bracket inside c1", .key = "[sid]101.f\\[x\\.i\\.n.f..", .with_table = false},
      {.what = "text: a second section", .key = "[sid]101.f\\.i\\.n.f..[did2]a.b", .with_table = false},
      {.what = "text: text before the section", .key = "x[sid]101.f\\.i\\.n.f..", .with_table = false},
      {.what = "text: no section", .key = "101.f.i", .with_table = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.key);
    const key_table_t* t = c.with_table ? &table : nullptr;
    std::string scratch;
    // key_c1 is handed a scratch string to work in; only its returned c1 is compared with the one
    // from the full decode.
    EXPECT_EQ(key_c1(c.key, t, scratch), decode_key(c.key, t).c1);
  }
}

// Rules of c1_matches. The case matters, and a field ending in a dot after form and id accepts any
// name, but only when the whole id matches. When both sides carry the unnamed-form marker, the
// text before the field's marker is not compared.
TEST(ControlKeyMatch, RulesOfTheComparison) {
  const std::string m(kUnnamedFormMarker);
  struct match_case_t {
    const char* what;
    std::string control, field;
    bool match = false;
    bool stripped = false;  // matched after taking the unnamed-form marker off
  };
  const match_case_t cases[] = {
      {.what = "equal texts", .control = "login.u.user", .field = "login.u.user", .match = true},
      {.what = "the comparison is case-sensitive", .control = "login.u.user", .field = "login.u.User"},
      {.what = "both carry the unnamed-form marker", .control = m + ".u.user", .field = "other" + m + ".u.user",
       .match = true, .stripped = true},
      {.what = "only the field carries the marker", .control = "a.u.user", .field = m + ".u.user"},
      {.what = "the marker does not excuse another name", .control = m + ".u.user", .field = m + ".u.pass"},
      {.what = "form and id with a final dot match any name", .control = "f.x.anything", .field = "f.x.",
       .match = true},
      {.what = "form and id with a final dot match an empty name", .control = "f.x.", .field = "f.x.", .match = true},
      {.what = "form and id: another id", .control = "f.y.name", .field = "f.x."},
      {.what = "form and id: the id is compared whole", .control = "f.xy.name", .field = "f.x."},
      {.what = "no final dot: exact only", .control = "f.x.name", .field = "f.x"},
      {.what = "a form alone is not a form and id", .control = "f", .field = "f."},
      {.what = "two empty texts", .control = "", .field = "", .match = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.control + " / " + c.field);
    // The capture records trace output during the call; "name stripped" must appear exactly in the
    // rows that match only after the marker is removed.
    capture_t trace;
    EXPECT_EQ(c1_matches(c.control, c.field), c.match);
    EXPECT_EQ(trace.contains("name stripped"), c.stripped) << trace.dump();
  }
}

// keys_match decodes each key with its own table. The page-encoded key matches a text key and
// another table's index 2, which holds "login.u.user". It does not match index 1, and without its
// own table its c1 decodes as the literal "1".
TEST(ControlKeyMatch, EachSideIsDecodedWithItsOwnTable) {
  key_table_t page;
  std::string control_key = encode_key(key_record_t::for_control("login", "u", "user"), &page);
  std::string text_key = encode_key(key_record_t::for_control("login", "u", "user"), nullptr);
  key_table_t other = key_table_t::from_names("101:x.y.z:login.u.user");
  EXPECT_TRUE(keys_match(control_key, &page, text_key, nullptr));
  EXPECT_TRUE(keys_match(control_key, &page, "[sid]0.2...", &other));
  EXPECT_FALSE(keys_match(control_key, &page, "[sid]0.1...", &other));
  EXPECT_FALSE(keys_match(control_key, nullptr, text_key, nullptr));
}

}  // namespace

}  // namespace qvext::controls
