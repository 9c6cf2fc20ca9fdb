// Manifest creation on control records: the caption, GUIDs and times of the descriptor, which
// controls are selected and in what order, the field each kind becomes, the roles, the
// clean-up of labels and values, and the two ways creation refuses.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "include_extension/training/manifest_creation.h"
#include "manifest/reader.h"
#include "manifest/writer.h"
#include "tracecore/test_sink.h"

namespace qvext::training {
namespace {

using controls::control_record_t;
using controls::kind_button;
using controls::kind_check;
using controls::kind_combo;
using controls::kind_edit;
using controls::kind_listbx;
using controls::kind_psw;
using controls::kind_radio;
using controls::kind_text;
using tracecore::testing::capture_t;

// The page address every control carries unless a test clears it; creation copies it into the
// three detection addresses.
constexpr char kAddress[] = "https://bank.test/login";
// Formats as "1d9abcd 12345678": the high and low 32-bit halves in lower-case hexadecimal, split
// by a space, with no zero padding.
constexpr std::uint64_t kTime = 0x01D9ABCD12345678ull;

// A control of a form of the top document; its key names it in the expectations.
control_record_t control(std::int32_t kind, std::string key, std::string form = "login", std::string frame = {}) {
  // Every control gets creation stamp 7, which becomes the field's accid, and the fixed address as
  // its text; an empty form name puts the control outside any form of its document, and an empty
  // frame puts it in the top document.
  control_record_t c;
  c.type = kind;
  c.created = 7;
  c.text = kAddress;
  c.frame_url = std::move(frame);
  c.form_name = std::move(form);
  c.key = std::move(key);
  return c;
}

// Keys in list order, so comparisons check order as well as selection.
std::vector<std::string> keys_of(const std::vector<control_record_t>& list) {
  std::vector<std::string> keys;
  for (const control_record_t& c : list) keys.push_back(c.key);
  return keys;
}

// Inputs that make every run the same: GUIDs numbered from 1, a fixed clock.
class Creation : public ::testing::Test {
 protected:
  Creation() {
    // A non-ASCII letter, so the detection caption can be checked as UTF-8.
    inputs_.caption = u"Bank \u00e9 login";
    inputs_.window_class = u"MozillaUIWindowClass";
    inputs_.process_name = "%ProgramFiles%\\Browser\\browser.exe";
    inputs_.command_line = "\"%ProgramFiles%\\Browser\\browser.exe\" -profile x";
    // Only the first byte varies, so the n-th GUID drawn formats as {0000000n-0000-...}, which
    // lets expectations tell which draw went where.
    inputs_.new_guid = [this] {
      guid_bytes_t g{};
      g[0] = static_cast<std::uint8_t>(++guids_);
      return g;
    };
    // A fixed clock, so created and modified strings are predictable.
    inputs_.file_time_now = [] { return kTime; };
  }

  // Builds into a fresh manifest on each call; a throw from creation propagates to the test.
  manifests::manifest create(const std::vector<control_record_t>& controls) {
    manifests::manifest m;
    create_manifest_from_controls(inputs_, controls, m);
    return m;
  }

  // The field made from the control with this key, or null.
  static const manifests::field* field_by_path(const manifests::form& f, const std::string& key) {
    // Linear search by path, which is the control's key; the first match wins.
    for (const manifests::field& x : f.fields)
      if (x.path == key) return &x;
    return nullptr;
  }

  creation_inputs_t inputs_;
  // Counts draws from new_guid over the fixture's lifetime, not per create call, so cases
  // expecting GUID 1 reset it.
  int guids_ = 0;
};

TEST(CaptionFromTitle, SuffixesAndTrimming) {
  struct caption_case_t {
    const char* what;
    std::u16string title{};
    std::u16string expected{};
  };
  // The cases show that the suffix search keeps case, the last occurrence is cut along with
  // everything after it, suffixes are tried in a fixed table order, trimming (no-break and
  // vertical-tab space included) happens before and after the cut, and an empty or blank result
  // falls back to the window class. A title of a space plus the suffix is trimmed first, leaving
  // no leading space for the suffix to match, so it stays.
  const caption_case_t cases[] = {
      {.what = "the browser's suffix goes", .title = u"Page - Mozilla Firefox", .expected = u"Page"},
      {.what = "a title without a listed suffix is kept whole, trimmed", .title = u" \t My Bank\r\n",
       .expected = u"My Bank"},
      {.what = "everything after the suffix goes too", .title = u"Login - Mozilla Firefox (Private Browsing)",
       .expected = u"Login"},
      {.what = "the last occurrence is cut", .title = u"A - Mozilla Firefox - Mozilla Firefox",
       .expected = u"A - Mozilla Firefox"},
      {.what = "the suffixes are tried in table order, not by position",
       .title = u"X - Mozilla Firefox - IE 6", .expected = u"X - Mozilla Firefox"},
      {.what = "trimmed again after the cut, no-break spaces included",
       .title = u"Page \u00a0\v - Windows Internet Explorer", .expected = u"Page"},
      {.what = "suffixes compare with case", .title = u"Page - mozilla firefox",
       .expected = u"Page - mozilla firefox"},
      {.what = "a title that is only the suffix loses its leading space first and keeps the rest",
       .title = u" - Mozilla Firefox", .expected = u"- Mozilla Firefox"},
      {.what = "an empty title gives the class name", .title = u"", .expected = u"MozillaUIWindowClass"},
      {.what = "a blank title gives the class name", .title = u" \u00a0\t", .expected = u"MozillaUIWindowClass"},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE labels each failure with its case, so one loop covers the whole table.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(caption_from_title(c.title, u"MozillaUIWindowClass"), c.expected);
  }
}

TEST(SubstituteProgramFiles, FirstOccurrenceOnly) {
  struct substitute_case_t {
    const char* what;
    std::u16string text{};
    std::u16string folder{};
    std::u16string expected{};
  };
  // Only the first match is replaced, matching keeps case, and an empty folder leaves the text as
  // it is rather than matching everywhere.
  const substitute_case_t cases[] = {
      {.what = "the folder becomes the variable", .text = u"C:\\Program Files\\B\\b.exe",
       .folder = u"C:\\Program Files", .expected = u"%ProgramFiles%\\B\\b.exe"},
      {.what = "only the first occurrence", .text = u"\"C:\\P\\b.exe\" C:\\P\\x", .folder = u"C:\\P",
       .expected = u"\"%ProgramFiles%\\b.exe\" C:\\P\\x"},
      {.what = "the comparison keeps case", .text = u"c:\\program files\\b.exe", .folder = u"C:\\Program Files",
       .expected = u"c:\\program files\\b.exe"},
      {.what = "an unset variable changes nothing", .text = u"C:\\b.exe", .folder = u"", .expected = u"C:\\b.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(substitute_program_files(c.text, c.folder), c.expected);
  }
}

TEST(Guid, FormatAndParse) {
  // The first three groups are read as little-endian numbers of 4, 2 and 2 bytes, so 78 56 34 12
  // prints as 12345678 and BC 9A as 9abc; the last eight bytes print in order.
  const guid_bytes_t bytes = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
                              0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(format_guid(bytes), "{12345678-9abc-def0-0123-456789abcdef}") << "the first three groups are numbers";
  EXPECT_EQ(format_guid(guid_bytes_t{}), "{00000000-0000-0000-0000-000000000000}");

  struct parse_case_t {
    const char* what;
    const char* text;
    bool parses{};
  };
  // Parsing needs braces, dashes at fixed places, exactly 38 characters and hex digits of either
  // case; both accepted spellings yield the bytes above.
  const parse_case_t cases[] = {
      {.what = "lower case", .text = "{12345678-9abc-def0-0123-456789abcdef}", .parses = true},
      {.what = "upper case", .text = "{12345678-9ABC-DEF0-0123-456789ABCDEF}", .parses = true},
      {.what = "one character short", .text = "{12345678-9abc-def0-0123-456789abcde}", .parses = false},
      {.what = "no braces", .text = "012345678-9abc-def0-0123-456789abcdef0", .parses = false},
      {.what = "a dash out of place", .text = "{1234567-89abc-def0-0123-456789abcdef}", .parses = false},
      {.what = "a letter that is not hexadecimal", .text = "{12345678-9abc-def0-0123-456789abcdeg}", .parses = false},
      {.what = "a plain name", .text = "site.xml", .parses = false},
      {.what = "empty", .text = "", .parses = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    guid_bytes_t out{};
    // A sentinel in the first byte proves that a failed parse writes nothing.
    out[0] = 0xAA;
    EXPECT_EQ(parse_guid(c.text, out), c.parses);
    if (c.parses)
      EXPECT_EQ(out, bytes);
    else
      EXPECT_EQ(out[0], 0xAA) << "untouched on failure";
  }
}

TEST_F(Creation, DescriptorKeepsWhatIsThereAndFillsTheRest) {
  struct descriptor_case_t {
    const char* what;
    std::string id{};
    std::string created{};
    std::string modified{};
    std::string expected_id{};
    std::string expected_created{};
    std::string expected_modified{};
  };
  // The first draw of the fixture's generator, since guids_ is reset to 0 before each case.
  const std::string generated = "{00000001-0000-0000-0000-000000000000}";
  // An id survives only if it parses as a GUID and is not all zeros; empty created and modified
  // strings are filled from the clock, non-empty ones are kept.
  const descriptor_case_t cases[] = {
      {.what = "a new manifest gets a GUID and the time twice", .expected_id = generated,
       .expected_created = "1d9abcd 12345678", .expected_modified = "1d9abcd 12345678"},
      {.what = "a GUID id is kept, in its own case", .id = "{ABCDEF01-2345-6789-ABCD-EF0123456789}",
       .expected_id = "{ABCDEF01-2345-6789-ABCD-EF0123456789}", .expected_created = "1d9abcd 12345678",
       .expected_modified = "1d9abcd 12345678"},
      {.what = "any other id is replaced", .id = "site-login", .expected_id = generated,
       .expected_created = "1d9abcd 12345678", .expected_modified = "1d9abcd 12345678"},
      {.what = "the all-zero GUID is replaced", .id = "{00000000-0000-0000-0000-000000000000}",
       .expected_id = generated, .expected_created = "1d9abcd 12345678", .expected_modified = "1d9abcd 12345678"},
      {.what = "created and modified are kept", .id = generated, .created = "1 2", .modified = "3 4",
       .expected_id = generated, .expected_created = "1 2", .expected_modified = "3 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    guids_ = 0;
    manifests::manifest m;
    m.id = c.id;
    m.created = c.created;
    m.modified = c.modified;
    // InitManifest is called directly, so the descriptor is checked apart from the rest of
    // creation.
    InitManifest(inputs_, {control(kind_edit, "u"), control(kind_psw, "p")}, m);
    EXPECT_EQ(m.id, c.expected_id);
    EXPECT_EQ(m.created, c.expected_created);
    EXPECT_EQ(m.modified, c.expected_modified);
  }
}

TEST_F(Creation, TimeWithoutPaddingAndGeneratorsThatFail) {
  // A high half of 0xA and a low half of 0xB print as "a b", showing there is no zero padding.
  inputs_.file_time_now = [] { return std::uint64_t{0x0000000A0000000Bull}; };
  // With no generator, both the manifest id and each field's dbname fall back to the all-zero GUID
  // instead of failing.
  inputs_.new_guid = nullptr;
  manifests::manifest m = create({control(kind_edit, "u")});
  EXPECT_EQ(m.created, "a b");
  EXPECT_EQ(m.id, "{00000000-0000-0000-0000-000000000000}") << "no generator: the all-zero GUID";
  EXPECT_EQ(m.forms[0].fields[0].dbname, "{00000000-0000-0000-0000-000000000000}");

  // A throwing generator is caught and handled like a missing one; creation still completes.
  inputs_.new_guid = []() -> guid_bytes_t { throw std::runtime_error("no generator"); };
  manifests::manifest failing = create({control(kind_edit, "u")});
  EXPECT_EQ(failing.id, "{00000000-0000-0000-0000-000000000000}") << "a failing generator: the same";
}

TEST(FilterControls, SelectionAndGrouping) {
  struct filter_case_t {
    const char* what;
    std::vector<control_record_t> controls{};
    std::vector<std::string> expected{};
  };
  // Controls are grouped by frame address, then by form name. A group holding a password wins;
  // failing that, groups with two or more edits or combos; failing that, every group with one,
  // ordered by the bytes of the form name ("Zeta" before "search", as upper case sorts first).
  // Radio buttons are dropped, keys starting with [om] bypass selection and are appended last, and
  // a chosen form with no button takes the formless controls of its own document.
  const filter_case_t cases[] = {
      {.what = "a search form beside a logon form: only the logon form",
       .controls = {control(kind_edit, "q", "search"), control(kind_edit, "u"), control(kind_psw, "p"),
                    control(kind_button, "go")},
       .expected = {"u", "p", "go"}},
      {.what = "no password: the groups with two edits or combos",
       .controls = {control(kind_edit, "q", "search"), control(kind_edit, "a", "profile"),
                    control(kind_combo, "b", "profile")},
       .expected = {"a", "b"}},
      {.what = "no group with two: every group with one, in byte order of form name",
       .controls = {control(kind_edit, "q", "search"), control(kind_check, "c", "other"),
                    control(kind_edit, "n", "Zeta")},
       .expected = {"n", "q"}},
      {.what = "groups by frame address first, then by form name; controls keep their order",
       .controls = {control(kind_psw, "top-p", "a"), control(kind_edit, "frame-u", "z", "https://f.test/"),
                    control(kind_psw, "frame-p", "z", "https://f.test/"), control(kind_edit, "top-u", "a"),
                    control(kind_button, "top-go", "a"), control(kind_button, "frame-go", "z", "https://f.test/")},
       .expected = {"top-p", "top-u", "top-go", "frame-u", "frame-p", "frame-go"}},
      {.what = "radio buttons never stay, unless they bypass the selection",
       .controls = {control(kind_radio, "r"), control(kind_edit, "u"), control(kind_psw, "p"),
                    control(kind_radio, "[om]r")},
       .expected = {"u", "p", "[om]r"}},
      {.what = "[om] controls come last, in their own order, whatever their group",
       .controls = {control(kind_check, "[om]2", "x"), control(kind_edit, "u"), control(kind_psw, "p"),
                    control(kind_edit, "[om]1", "y", "https://f.test/")},
       .expected = {"u", "p", "[om]2", "[om]1"}},
      {.what = "a form without a button gets the controls outside any form of its document",
       .controls = {control(kind_button, "outside", ""), control(kind_edit, "u"), control(kind_psw, "p"),
                    control(kind_edit, "elsewhere", "", "https://f.test/")},
       .expected = {"u", "p", "outside"}},
      {.what = "a form with a button gets nothing from outside",
       .controls = {control(kind_button, "outside", ""), control(kind_edit, "u"), control(kind_psw, "p"),
                    control(kind_button, "go")},
       .expected = {"u", "p", "go"}},
      {.what = "the last selected group without a button names the document",
       .controls = {control(kind_psw, "p1", "a"), control(kind_psw, "p2", "b", "https://f.test/"),
                    control(kind_button, "top-out", ""), control(kind_button, "frame-out", "", "https://f.test/")},
       .expected = {"p1", "p2", "frame-out"}},
      {.what = "a formless page is taken once, not twice",
       .controls = {control(kind_edit, "u", ""), control(kind_psw, "p", "")},
       .expected = {"u", "p"}},
      {.what = "nothing to fill: nothing selected",
       .controls = {control(kind_button, "go"), control(kind_check, "c")},
       .expected = {}},
  };
  // Only keys are compared, so the expectations cover both which controls stay and their order.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(keys_of(filtercontrols(c.controls)), c.expected);
  }
}

TEST(FilterControls, TracesPathsAndKindsButNoValues) {
  // Collects the trace lines written while it is alive.
  capture_t trace;
  control_record_t user = control(kind_edit, "[sid]0.1.2..");
  // A typed value and a label that must not reach the trace; only each control's key and kind name
  // are written, before and after filtering.
  user.value = "alice-typed-this";
  user.label = "User name";
  filtercontrols({user, control(kind_radio, "[sid]0.3.2.."), control(kind_psw, "[sid]0.4.2..")});
  const std::vector<std::string> texts = trace.texts();
  // The radio appears before the filter but not after, since radio buttons are dropped unless
  // their key bypasses selection.
  const std::vector<std::string> expected = {
      "filtercontrols",           "before filter:", "  [sid]0.1.2.. edit", "  [sid]0.3.2.. radio",
      "  [sid]0.4.2.. psw",       "after filter:",  "  [sid]0.1.2.. edit", "  [sid]0.4.2.. psw",
  };
  EXPECT_EQ(texts, expected) << trace.dump();
  EXPECT_FALSE(trace.contains("alice")) << trace.dump();
}

TEST_F(Creation, FieldForEachKind) {
  struct kind_case_t {
    const char* what;
    control_record_t control{};
    // The defaults describe a field that exists, is no password and has an empty value; each case
    // overrides only what differs.
    bool makes_field = true;
    std::int32_t type = 0;
    bool password = false;
    bool submit = false;
    std::string value{};
  };
  // Works on a copy, so each case can add a label, value and options in one expression.
  auto with = [](control_record_t c, std::string label, std::string value, std::vector<std::string> options) {
    c.label = std::move(label);
    c.value = std::move(value);
    c.options = std::move(options);
    return c;
  };
  // A text needs a label and a list needs options to become a field; kinds 0 and 9 make no field;
  // a password control becomes an edit field with the password flag; of these kinds only list,
  // combo and edit keep their value.
  const kind_case_t cases[] = {
      {.what = "a text with a label", .control = with(control(kind_text, "x"), "Note", "", {}),
       .type = manifests::ft_text},
      {.what = "a text without a label makes no field", .control = control(kind_text, "x"), .makes_field = false},
      {.what = "a button submits", .control = control(kind_button, "x"), .type = manifests::ft_button,
       .submit = true},
      {.what = "a check box", .control = with(control(kind_check, "x"), "", "1", {}), .type = manifests::ft_check},
      {.what = "a radio that bypasses the selection", .control = control(kind_radio, "[om]x"),
       .type = manifests::ft_radio},
      {.what = "a list with options keeps its value", .control = with(control(kind_listbx, "x"), "", "B", {"A", "B"}),
       .type = manifests::ft_list, .value = "B"},
      {.what = "a list without options makes no field", .control = with(control(kind_listbx, "x"), "", "B", {}),
       .makes_field = false},
      {.what = "a combo keeps its value", .control = with(control(kind_combo, "x"), "", "Home", {}),
       .type = manifests::ft_combo, .value = "Home"},
      {.what = "a password field", .control = control(kind_psw, "x"), .type = manifests::ft_edit, .password = true},
      {.what = "an edit keeps what was typed", .control = with(control(kind_edit, "x"), "", "bob", {}),
       .type = manifests::ft_edit, .value = "bob"},
      {.what = "an unknown kind makes no field", .control = control(0, "x"), .makes_field = false},
      {.what = "a kind beyond the table makes no field", .control = control(9, "x"), .makes_field = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An edit beside it, so that every form has something to fill.
    manifests::manifest m = create({control(kind_edit, "u"), c.control});
    const manifests::field* f = field_by_path(m.forms[0], c.control.key);
    // A mismatch returns from the whole test, skipping the remaining cases, since the lookup
    // result is needed below.
    ASSERT_EQ(f != nullptr, c.makes_field);
    if (!f) continue;
    EXPECT_EQ(f->type, c.type);
    EXPECT_EQ(f->password, c.password);
    EXPECT_EQ(f->value.value, c.value);
    EXPECT_EQ(f->accid, 7) << "the control's creation stamp";
    // The flag is checked only where a kind is expected to set it; which field holds the submit
    // role is left to the roles test.
    if (c.submit) {
      EXPECT_TRUE(f->submit);
    }
  }
}

TEST_F(Creation, ChooseValueEscapesEachOption) {
  struct options_case_t {
    const char* what;
    std::vector<std::string> options{};
    std::string expected{};
  };
  // Within each option '.' becomes ^dot;, ':' becomes ^2dot;, '@' becomes ^at; and '^' becomes
  // ^up;, then the options are joined with ':', so an empty first option leaves a leading colon.
  // E.g. {"A.B", "C"} gives "A^dot;B" and "C", joined as "A^dot;B:C".
  const options_case_t cases[] = {
      {.what = "dots escaped, options joined by colons", .options = {"A.B", "C"}, .expected = "A^dot;B:C"},
      {.what = "a colon inside an option", .options = {"a:b", "c"}, .expected = "a^2dot;b:c"},
      {.what = "an at sign and a caret", .options = {"x@y", "^"}, .expected = "x^at;y:^up;"},
      {.what = "an empty option keeps its place", .options = {"", "z"}, .expected = ":z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    control_record_t list = control(kind_listbx, "list");
    list.options = c.options;
    // The edit comes first, so the list is field 1 in the written and reloaded manifest.
    manifests::manifest m = create({control(kind_edit, "u"), list});
    const manifests::field* f = field_by_path(m.forms[0], "list");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->value.choosevalue, c.expected);
    // And it survives the text the Agent receives.
    manifests::manifest back;
    // Written to text and read back under a made-up file name, the escaped value must come back
    // unchanged.
    ASSERT_TRUE(manifests::loadM_properlyS("x.xml", manifests::write_manifest(m), back));
    EXPECT_EQ(back.forms[0].fields[1].value.choosevalue, c.expected);
  }
}

TEST_F(Creation, Roles) {
  struct roles_case_t {
    const char* what;
    std::vector<control_record_t> controls{};
    std::vector<std::string> useit{};  // keys, in field order
    std::string submit{};              // key, or empty for none
  };
  // The user name is the edit or combo just before the password, unless a button lies between
  // them, in which case it is the first candidate. A single button submits, while two leave none.
  // Without a button, the password field submits, or the last edit when there is no password. [om]
  // fields get no role.
  const roles_case_t cases[] = {
      {.what = "edit, password, button",
       .controls = {control(kind_edit, "u"), control(kind_psw, "p"), control(kind_button, "go")},
       .useit = {"u", "p", "go"}, .submit = "go"},
      {.what = "two edits without password or button: the first is the user name, the last submits",
       .controls = {control(kind_edit, "a"), control(kind_edit, "b")}, .useit = {"a", "b"}, .submit = "b"},
      {.what = "no button: the password field submits",
       .controls = {control(kind_edit, "u"), control(kind_psw, "p")}, .useit = {"u", "p"}, .submit = "p"},
      {.what = "two buttons: none submits",
       .controls = {control(kind_edit, "u"), control(kind_psw, "p"), control(kind_button, "b1"),
                    control(kind_button, "b2")},
       .useit = {"u", "p"}, .submit = ""},
      {.what = "the edit just before the password, not the first edit",
       .controls = {control(kind_edit, "first"), control(kind_edit, "u"), control(kind_psw, "p"),
                    control(kind_button, "go")},
       .useit = {"u", "p", "go"}, .submit = "go"},
      {.what = "a combo just before the password is the user name",
       .controls = {control(kind_edit, "first"), control(kind_combo, "domain"), control(kind_psw, "p")},
       .useit = {"domain", "p"}, .submit = "p"},
      {.what = "a button between them: the first candidate instead",
       .controls = {control(kind_edit, "u"), control(kind_edit, "u2"), control(kind_button, "go"),
                    control(kind_psw, "p")},
       .useit = {"u", "go", "p"}, .submit = "go"},
      {.what = "a check box between them does not count",
       .controls = {control(kind_edit, "u"), control(kind_check, "c"), control(kind_psw, "p")},
       .useit = {"u", "p"}, .submit = "p"},
      {.what = "the only button outside the form submits it",
       .controls = {control(kind_button, "outside", ""), control(kind_edit, "u"), control(kind_psw, "p")},
       .useit = {"u", "p", "outside"}, .submit = "outside"},
      {.what = "[om] fields take no role",
       .controls = {control(kind_edit, "u"), control(kind_psw, "p"), control(kind_button, "[om]go"),
                    control(kind_edit, "[om]e")},
       .useit = {"u", "p"}, .submit = "p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    manifests::manifest m = create(c.controls);
    std::vector<std::string> useit;
    std::string submit;
    int submits = 0;
    // Fields without a role may still carry submit from their kind, so a field counts as
    // submitting only when it also has useit.
    for (const manifests::field& f : m.forms[0].fields) {
      if (f.useit) useit.push_back(f.path);
      // A button field carries submit from its kind; the role is the useit one.
      if (f.submit && f.useit) {
        submit = f.path;
        ++submits;
      }
    }
    EXPECT_EQ(useit, c.useit);
    EXPECT_EQ(submit, c.submit);
    // At most one field may hold the submit role.
    EXPECT_LE(submits, 1);
    // choose_roles must agree with the flags creation set; -1 means no submit field.
    const form_roles_t roles = choose_roles(m.forms[0]);
    EXPECT_EQ(roles.submit == -1 ? std::string() : m.forms[0].fields[std::size_t(roles.submit)].path, c.submit);
  }
}

TEST_F(Creation, NothingToFillIsRefused) {
  manifests::manifest m;
  try {
    create_manifest_from_controls(inputs_, {control(kind_button, "go"), control(kind_check, "c")}, m);
    FAIL() << "a page without edits was accepted";
  } catch (const std::runtime_error& e) {
    // The exact message callers see.
    EXPECT_STREQ(e.what(), "InitManifest: Form has no editable controls.");
  }
  // Creation throws after adding its form to the passed manifest, so the half-built manifest has
  // to be discarded by the caller.
  EXPECT_EQ(m.forms.size(), 1u) << "the form stays; the caller discards the manifest";

  manifests::manifest om;
  // An [om] control counts as something to fill, even a check box that on its own would be
  // refused.
  EXPECT_NO_THROW(create_manifest_from_controls(inputs_, {control(kind_check, "[om]c")}, om))
      << "an [om] field is enough";
  // An empty control list is refused too.
  EXPECT_THROW(create_manifest_from_controls(inputs_, {}, om), std::runtime_error) << "no controls at all";
}

TEST_F(Creation, LabelsAndValuesCleanedUp) {
  struct cleanup_case_t {
    const char* what;
    std::int32_t kind = kind_edit;
    std::string label{};
    std::string value{};
    std::string expected_label{};
    std::string expected_value{};
  };
  // A label missing its first letter is restored when the rest matches "assword" or "sername"
  // without regard to case, and the added letter follows the label's case; shorter fragments stay.
  // Each line-break character becomes one space, so "\r\n" gives two. Edit values are cleaned the
  // same way, but combo values are not.
  const cleanup_case_t cases[] = {
      {.what = "a label that lost its P", .label = "assword:", .expected_label = "Password:"},
      {.what = "compared without case", .label = "ASSWORD", .expected_label = "PASSWORD"},
      {.what = "a label that lost its U", .label = "sername", .expected_label = "Username"},
      {.what = "a whole word is unchanged", .label = "Password", .expected_label = "Password"},
      {.what = "six letters are not enough", .label = "asswor", .expected_label = "asswor"},
      {.what = "line breaks in a label become spaces", .label = "User\r\nname", .expected_label = "User  name"},
      {.what = "line breaks in an edit's value become spaces", .value = "a\nb", .expected_value = "a b"},
      {.what = "a combo's value is left alone", .kind = kind_combo, .value = "a\nb", .expected_value = "a\nb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    control_record_t x = control(c.kind, "x");
    x.label = c.label;
    x.value = c.value;
    // A password field beside it, so every case has something to fill.
    manifests::manifest m = create({x, control(kind_psw, "p")});
    const manifests::field* f = field_by_path(m.forms[0], "x");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->displayname, c.expected_label);
    EXPECT_EQ(f->value.value, c.expected_value);
  }
}

TEST_F(Creation, DetectionProcessAndOptions) {
  manifests::manifest m = create({control(kind_edit, "u"), control(kind_psw, "p")});
  ASSERT_EQ(m.forms.size(), 1u);
  const manifests::form& f = m.forms[0];
  EXPECT_EQ(m.currentform, 0);
  // A single new form gets context {1, 0, -1} and becomes current form 0.
  EXPECT_EQ(f.fcontext, (manifests::fcontext{1, 0, -1}));
  EXPECT_EQ(f.detection.web_ourl, kAddress);
  EXPECT_EQ(f.detection.web_murl, kAddress);
  EXPECT_EQ(f.detection.web_qurl, kAddress);
  EXPECT_TRUE(f.detection.web_checkurl);
  // The caption converted to UTF-8, where é is the bytes C3 A9.
  EXPECT_EQ(f.detection.caption, "Bank \xC3\xA9 login");
  EXPECT_EQ(f.detection.dlg_class, "") << "a page address makes the class unnecessary";
  EXPECT_EQ(f.detection.names, "");
  EXPECT_EQ(f.detection.processname, inputs_.process_name);
  EXPECT_EQ(f.detection.commandline, inputs_.command_line);
  EXPECT_EQ(f.options.submittype, 1);
  ASSERT_EQ(f.fields.size(), 2u);
  EXPECT_EQ(f.fields[0].fieldid, 0);
  EXPECT_EQ(f.fields[1].fieldid, 1);
  EXPECT_EQ(f.fields[0].formindex, 0);
  // Draw 1 went to the manifest id, so the fields get 2 and 3 in field order.
  EXPECT_EQ(f.fields[0].dbname, "{00000002-0000-0000-0000-000000000000}") << "GUID 1 went to the id";
  EXPECT_EQ(f.fields[1].dbname, "{00000003-0000-0000-0000-000000000000}");

  // Without an address the window class identifies the screen, and nothing submits by itself.
  control_record_t bare = control(kind_edit, "u");
  // Clearing the text removes the page address.
  bare.text.clear();
  manifests::manifest app = create({bare});
  EXPECT_EQ(app.forms[0].detection.dlg_class, "MozillaUIWindowClass");
  EXPECT_FALSE(app.forms[0].detection.web_checkurl);
  EXPECT_EQ(app.forms[0].options.submittype, 0);
}

TEST_F(Creation, ExtendingAManifestKeepsItsForms) {
  manifests::manifest m;
  m.id = "{ABCDEF01-2345-6789-ABCD-EF0123456789}";
  // An existing form with one field that has a dbname and one that has none.
  manifests::form& old = m.forms.emplace_back();
  old.fcontext = {2, 1, 0};
  manifests::field kept;
  kept.path = "old";
  kept.dbname = "password";
  // New identifiers follow on from the existing ones across the whole manifest, so the next field
  // gets 65541.
  kept.fieldid = 65540;
  old.fields.push_back(kept);
  manifests::field unnamed;
  unnamed.path = "old2";
  old.fields.push_back(unnamed);

  // Creation appends a new form instead of replacing, keeps the GUID id and makes the new form
  // current.
  create_manifest_from_controls(inputs_, {control(kind_edit, "u"), control(kind_psw, "p")}, m);
  ASSERT_EQ(m.forms.size(), 2u);
  EXPECT_EQ(m.currentform, 1);
  EXPECT_EQ(m.id, "{ABCDEF01-2345-6789-ABCD-EF0123456789}");
  EXPECT_EQ(m.forms[0].fields[0].dbname, "password");
  EXPECT_EQ(m.forms[0].fields[1].fieldid, 65541) << "identifiers assigned to the whole manifest";
  EXPECT_FALSE(m.forms[0].fields[1].dbname.empty()) << "every field without a dbname gets a GUID";
  // 38 characters: 32 hex digits, four dashes and two braces, i.e. a generated GUID.
  EXPECT_EQ(m.forms[1].fields[0].dbname.size(), 38u);
}

TEST_F(Creation, TrainingManifest) {
  controls::key_table_t keys;
  // Interned in order; their keys are joined into the detection names.
  keys.intern("101");
  keys.intern("login.j_id0:user.user");
  keys.intern("a^b");

  manifests::manifest m;
  // A stale id that must not survive a run with no controls.
  m.id = "left over";
  make_training_manifest(inputs_, {}, keys, m);
  // With no controls the manifest is emptied and writes as empty text.
  EXPECT_TRUE(manifests::is_empty(m)) << "no controls: an empty manifest";
  EXPECT_EQ(manifests::write_manifest(m), "");

  make_training_manifest(inputs_, {control(kind_edit, "u"), control(kind_psw, "p")}, keys, m);
  ASSERT_EQ(m.forms.size(), 1u);
  // Keys are joined with ':' after each key's colons and carets are escaped; dots are kept here,
  // unlike in choose values.
  EXPECT_EQ(m.forms[0].detection.names, "101:login.j_id0^2dot;user.user:a^up;b");
  // Training manifests set accid to the field's own id, not to the control's stamp.
  for (const manifests::field& f : m.forms[0].fields) EXPECT_EQ(f.accid, f.fieldid);

  // Still refused when nothing can be filled.
  EXPECT_THROW(make_training_manifest(inputs_, {control(kind_button, "go")}, keys, m), std::runtime_error);
}

}  // namespace
}  // namespace qvext::training
