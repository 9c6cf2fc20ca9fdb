/*
 * Exercises the manifest reader from end to end. XML text or a file is read into a manifest,
 * attribute strings become flags, numbers and word codes, and a normalisation pass then rewrites
 * captions, the roles of the first two forms, field ids, links between fields and quick-link use.
 * Most cases build a small document with the manifest_test helpers, load it, and compare one
 * member, echoing the input in the failure message. Failure cases capture trace output with
 * capture_t and check three things: the returned result, the exact trace text, and whether the
 * manifest passed in was reset or left alone.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "manifest/fileload_error.h"
#include "manifest/normalize.h"
#include "manifest/percent_codec.h"
#include "manifest_test_util.h"
#include "tracecore/test_sink.h"

using namespace manifests;
using manifest_test::load;
using manifest_test::one_form;
using tracecore::testing::capture_t;

// Third and later forms keep their fcontext as read, so they show raw conversions.
std::string third_form(const std::string& inner) {
  // The two empty leading forms take the normalised roles, so callers read their result at
  // forms[2].
  return "<manifest><forms><form/><form/><form>" + inner + "</form></forms></manifest>";
}

TEST(ManifestReader, FlagAndNumberConversions) {
  // Only the exact text "1" gives true. "true", "01", an empty value and a leading blank all give
  // false.
  const std::pair<const char*, bool> flags[] = {{"1", true}, {"true", false}, {"01", false},
                                                {"", false}, {" 1", false},   {"yes", false}};
  for (const auto& [text, expected] : flags) {
    auto m = load(one_form(std::string("<options lockfields=\"") + text + "\"/>"));
    EXPECT_EQ(m.forms[0].options.lockfields, expected) << text;
  }
  // Numbers skip leading blanks, accept one sign and stop at the first non-digit, so "-3x" gives
  // -3. A sign followed by no digit, as in "- 4", gives 0. Values outside int are clamped to
  // INT_MAX or INT_MIN instead of wrapping.
  const std::pair<const char*, int> numbers[] = {
      {"42", 42},          {"  42", 42},         {"-3x", -3},          {"+7", 7},
      {"", 0},             {"abc", 0},           {"- 4", 0},           {"0", 0},
      {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"2147483647", INT_MAX},
  };
  for (const auto& [text, expected] : numbers) {
    // fcontext.parent is read from the third form because normalisation rewrites it in the first
    // two. Checking options.balooncount with the same input shows that both attributes share one
    // conversion.
    auto m = load(third_form(std::string("<fcontext parent=\"") + text + "\"/>"));
    EXPECT_EQ(m.forms[2].fcontext.parent, expected) << text;
    auto o = load(one_form(std::string("<options balooncount=\"") + text + "\"/>"));
    EXPECT_EQ(o.forms[0].options.balooncount, expected) << text;
  }
}

TEST(ManifestReader, WordConversions) {
  // Words are matched exactly and case-sensitively. An empty type means 1, while an unrecognised
  // word such as "PCHANGE" gives 0.
  const std::pair<const char*, int> types[] = {{"", 1}, {"pchange", 2}, {"unknown", 0}, {"PCHANGE", 0}};
  for (const auto& [word, expected] : types)
    EXPECT_EQ(load(third_form(std::string("<fcontext type=\"") + word + "\"/>")).forms[2].fcontext.type,
              expected) << word;
  // submittype takes only its two words, so a digit string such as "1" gives 0 instead of being
  // read as a number.
  const std::pair<const char*, int> submit[] = {{"", 0}, {"dosubmit", 1}, {"nosubmit", 2}, {"1", 0}};
  for (const auto& [word, expected] : submit)
    EXPECT_EQ(load(one_form(std::string("<options submittype=\"") + word + "\"/>")).forms[0].options.submittype,
              expected) << word;
  // usequicklink: words and digits; a value that gives 0 is then set by the normalisation (2 here).
  const std::pair<const char*, int> ql[] = {{"1", 1}, {"usequicklink", 1}, {"2", 2}, {"dontusequicklink", 2},
                                            {"3", 2}, {"", 2}};
  // With no detection data the normalisation settles on 2, as the bare <detection/> case in
  // QuickLinkUse shows. That is why "3" and "" both end at 2 here.
  for (const auto& [word, expected] : ql)
    EXPECT_EQ(load(one_form(std::string("<options usequicklink=\"") + word + "\"/>")).forms[0].options.usequicklink,
              expected) << word;
  // The seven words map to 1 through 7 in this order. A change of case or any other word gives 0.
  const std::pair<const char*, int> fieldtypes[] = {{"edit", 1}, {"button", 2}, {"list", 3}, {"combo", 4},
                                                    {"check", 5}, {"radio", 6}, {"text", 7}, {"Edit", 0},
                                                    {"image", 0}};
  for (const auto& [word, expected] : fieldtypes)
    EXPECT_EQ(load(one_form(std::string("<fields><field type=\"") + word + "\"/></fields>")).forms[0].fields[0].type,
              expected) << word;
  const std::pair<const char*, int> rfield[] = {{"in", 1}, {"out", 2}, {"", 0}, {"IN", 0}};
  for (const auto& [word, expected] : rfield)
    EXPECT_EQ(load(one_form(std::string("<fields><field rfield=\"") + word + "\"/></fields>")).forms[0].fields[0].rfield,
              expected) << word;
}

TEST(ManifestReader, EveryAttributeReachesItsMember) {
  // One document sets every known attribute once, plus one unknown attribute on the descriptor,
  // the detection and the field. Those unknown attributes are dropped without effect, unlike
  // unknown options, which would land in extra.
  auto m = load(R"(<manifest>
    <descriptor id="i" created="c" modified="m" source="s" size="12" storage_id="st" version="v" other="x"/>
    <forms><form>
      <detection caption="cap" variablecaption="vc" web_ourl="o" web_murl="mu" web_qurl="q" web_checkurl="1"
                 dlg_tab="t" dlg_class="k" emu_pattern="e" names_ext="n%09x" monitor="1"
                 processname="p%25" commandline="c%0a" unknown="u"/>
      <options choosename="cn" sidekick="sk" ownernote="on" quicklink="ql" autoprompt="1" iconkey="ik"
               iconlocation="il" recheckwindowafterfillin="1" qlwocred="1"/>
      <fields><field displayname="d" path_ext="pe" dbname="db" policy="po" value="v%0d" choosevalue="cv"
               rfieldform="-2" rfieldindex="5" askalways="1" onetvalue="1" password="1" submit="1" useit="1"
               accid="12" bogus="b"/></fields>
    </form></forms></manifest>)");
  EXPECT_EQ(m.id, "i");
  EXPECT_EQ(m.created, "c");
  EXPECT_EQ(m.modified, "m");
  EXPECT_EQ(m.source, "s");
  // size stays the attribute text and is not converted to a number.
  EXPECT_EQ(m.size, "12");
  EXPECT_EQ(m.storage_id, "st");
  EXPECT_EQ(m.version, "v");
  const auto& d = m.forms[0].detection;
  EXPECT_EQ(d.caption, "cap");
  EXPECT_EQ(d.variablecaption, "vc");
  EXPECT_EQ(d.web_ourl, "o");
  EXPECT_EQ(d.web_murl, "mu");
  EXPECT_EQ(d.web_qurl, "q");
  EXPECT_TRUE(d.web_checkurl);
  // Stays false because web_ourl was given, so nothing was copied from web_murl.
  EXPECT_FALSE(d.ourl_from_murl);
  EXPECT_EQ(d.dlg_tab, "t");
  EXPECT_EQ(d.dlg_class, "k");
  EXPECT_EQ(d.emu_pattern, "e");
  // names_ext, processname, commandline and value are percent-decoded: %09 becomes a tab, %25
  // becomes '%', %0a a line feed and %0d a carriage return.
  EXPECT_EQ(d.names, "n\tx");
  EXPECT_TRUE(d.monitor);
  EXPECT_EQ(d.processname, "p%");
  EXPECT_EQ(d.commandline, "c\n");
  const auto& o = m.forms[0].options;
  EXPECT_EQ(o.choosename, "cn");
  EXPECT_EQ(o.sidekick, "sk");
  EXPECT_EQ(o.ownernote, "on");
  EXPECT_EQ(o.quicklink, "ql");
  EXPECT_TRUE(o.autoprompt);
  EXPECT_EQ(o.iconkey, "ik");
  EXPECT_EQ(o.iconlocation, "il");
  EXPECT_TRUE(o.recheckwindowafterfillin);
  EXPECT_TRUE(o.qlwocred);
  // Every attribute on this options element is known, so nothing collects in extra.
  EXPECT_EQ(o.extra, "");
  const auto& f = m.forms[0].fields[0];
  EXPECT_EQ(f.displayname, "d");
  EXPECT_EQ(f.path, "pe");
  EXPECT_EQ(f.dbname, "db");
  EXPECT_EQ(f.policy, "po");
  EXPECT_EQ(f.value.value, "v\r");
  EXPECT_EQ(f.value.choosevalue, "cv");
  EXPECT_EQ(f.rfieldform, -2);
  EXPECT_EQ(f.rfieldindex, 5);
  // rfieldform -2 keeps its value but produces no link, so refid keeps its default of -1.
  EXPECT_EQ(f.refid, -1);
  EXPECT_TRUE(f.value.askalways);
  EXPECT_TRUE(f.value.onetvalue);
  EXPECT_TRUE(f.password);
  EXPECT_TRUE(f.submit);
  EXPECT_TRUE(f.useit);
  EXPECT_EQ(f.accid, 12);
}

TEST(ManifestReader, PreferredAttributesWinWhateverTheOrder) {
  // The _ext attribute wins whichever comes first in the tag. The plain one is used only when no
  // _ext form is present.
  for (const char* attrs : {R"(integrity="a" integrity_ext="b")", R"(integrity_ext="b" integrity="a")"}) {
    auto m = load(std::string("<manifest><descriptor ") + attrs + "/></manifest>");
    EXPECT_EQ(m.integrity, "b") << attrs;
  }
  for (const char* attrs : {R"(names="a" names_ext="b")", R"(names_ext="b" names="a")"})
    EXPECT_EQ(load(one_form(std::string("<detection ") + attrs + "/>")).forms[0].detection.names, "b");
  for (const char* attrs : {R"(path="a" path_ext="b")", R"(path_ext="b" path="a")"})
    EXPECT_EQ(load(one_form(std::string("<fields><field ") + attrs + "/></fields>")).forms[0].fields[0].path, "b");
  EXPECT_EQ(load("<manifest><descriptor integrity=\"only\"/></manifest>").integrity, "only");
}

TEST(ManifestReader, UnknownOptionsGoToExtra) {
  // extra holds name=value lines in order of first appearance, not sorted. A later "a" replaces
  // the value on the first line in place, "&amp;" arrives decoded, and an empty value still yields
  // "a2=".
  auto m = load(one_form(R"(<options a="1" choosename="c" b-c="x &amp; y" a2=""/><options zz="9" a="2"/>)"));
  // A later element repeating a name replaces its line, as a known attribute would be replaced.
  EXPECT_EQ(m.forms[0].options.extra, "a=2\nb-c=x & y\na2=\nzz=9");
  EXPECT_EQ(m.forms[0].options.choosename, "c");
  // A line feed cannot stand inside a line of extra.
  EXPECT_EQ(load(one_form(R"(<options k="a&#10;b"/>)")).forms[0].options.extra, "k=a b");
}

TEST(ManifestReader, LaterElementsOfTheSameKindOverrideAttributeByAttribute) {
  // Elements of one kind merge: the second detection replaces only web_murl, and the dlg_tab from
  // the first one survives.
  auto m = load(one_form(R"(<detection web_murl="a" dlg_tab="t"/><detection web_murl="b"/>)"));
  EXPECT_EQ(m.forms[0].detection.web_murl, "b");
  EXPECT_EQ(m.forms[0].detection.dlg_tab, "t");
}

TEST(ManifestReader, PercentDecoding) {
  // Decoding turns an escape into its byte only for control bytes and '%', as in %0a and %25. A
  // printable byte such as %41 stays escaped. "%00x" expects a real NUL, so that std::string is
  // built with an explicit length of 2.
  const std::pair<std::string, std::string> cases[] = {
      {"%41%0a%25", std::string("%41\n%")},
      {"%0D%0A", "\r\n"},
      {"%4A", "%4a"},              // not a control byte: kept as an escape, digits in lower case
      {"%2f%2F", "%2f%2f"},
      {"%00x", std::string("\0x", 2)},
      {"%zz", "%33"},              // any character counts its code minus 87, low four bits
      {"abc%", "abc"},             // too short: the value ends there
      {"abc%4", "abc"},
      {"%%25", "%e25"},            // '%' counts (37 - 87) & 15 = 14: 0xe2, then "5"
      {"%\xC3\xA9", "%\xC3\xA9"},  // never split a multi-byte character
      {"a%2\xC3\xA9", "a%2\xC3\xA9"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(percent_decode(in), out) << in;
  }
  // Tabs, line feeds, control bytes, '%' and an embedded NUL must all survive an encode followed
  // by a decode.
  for (const std::string& s : {std::string("a\tb\n%c"), std::string("\x01\x1f%%", 4), std::string("\0", 1)})
    EXPECT_EQ(percent_decode(percent_encode(s)), s);
  // Encoding escapes control bytes and '%' as '%' plus two lower-case hex digits and leaves blanks
  // and letters alone. The length 7 keeps the embedded NUL in the input.
  EXPECT_EQ(percent_encode(std::string("\t\r\n%\0 A", 7)), "%09%0d%0a%25%00 A");
}

TEST(ManifestReader, UnknownAndMisplacedElementsAreSkippedWhole) {
  // An unknown element is skipped with its whole subtree, even a form inside it. A field placed
  // directly under form, or nested in an unknown element inside fields, is dropped, while the
  // detection that follows it is still read.
  auto m = load(R"(<manifest><unknown><forms><form/></forms></unknown>
    <forms><form><field dbname="misplaced"/><detection web_murl="u"/>
      <fields><x><field dbname="nested"/></x><field dbname="ok"/></fields></form></forms></manifest>)");
  ASSERT_EQ(m.forms.size(), 1u);
  ASSERT_EQ(m.forms[0].fields.size(), 1u);
  EXPECT_EQ(m.forms[0].fields[0].dbname, "ok");
  EXPECT_EQ(m.forms[0].detection.web_murl, "u");
}

TEST(ManifestReader, FieldBeforeAnyFormAndForeignRootAreIgnored) {
  // A field with no form to attach to is dropped.
  auto m = load(R"(<manifest><forms><fields><field dbname="x"/></fields></forms></manifest>)");
  EXPECT_TRUE(m.forms.empty());
  auto r = load(R"(<other><forms><form><detection web_murl="u"/></form></forms></other>)");
  EXPECT_TRUE(r.forms.empty());
  // A foreign root is not a failure. The load still completes and origin ends at 0, the value a
  // normalised load has.
  EXPECT_EQ(r.origin, 0);
  // Case matters.
  EXPECT_TRUE(load(R"(<Manifest><forms><form/></forms></Manifest>)").forms.empty());
}

TEST(ManifestReader, ProcessTree) {
  // Only processes inside options are read, so "outside" never appears. The three a.exe elements
  // merge into one entry. The nameless process is stored under "all", but a nameless class or
  // caption is not stored at all, which is why the class holding "lost" disappears.
  auto m = load(R"(<manifest><options><processes>
      <process name="a.exe" type="first"><classes>
        <class name="K" type="dialog"><caption name="T" type="edit"/><caption name="T" type="+button"/>
          <caption type="skip"/></class>
        <class type="skip"><caption name="lost" type="edit"/></class>
      </classes></process>
      <process type="-nocom"><classes><class name="C" type="bogus"/></classes></process>
      <process name="a.exe" type="-first"/>
      <process name="a.exe" type="iesframe"/>
    </processes></options>
    <processes><process name="outside"/></processes></manifest>)");
  ASSERT_EQ(m.processes.size(), 2u);
  const auto& a = m.processes.at(u"a.exe");
  // Type words OR their bits into the entry, and a '+' prefix adds its bit the same way. Unknown
  // words such as "skip" and "bogus" add nothing.
  EXPECT_EQ(a.flags, unsigned(pf_first | pf_iesframe)) << "a '-' word never removes a bit from an entry";
  ASSERT_EQ(a.classes.size(), 1u);
  EXPECT_EQ(a.classes.at(u"K").flags, unsigned(pf_dialog));
  ASSERT_EQ(a.classes.at(u"K").captions.size(), 1u);
  // The two T captions merge, and their edit and button bits are combined with OR.
  EXPECT_EQ(a.classes.at(u"K").captions.at(u"T"), unsigned(pf_edit | pf_button));
  const auto& all = m.processes.at(u"all");
  EXPECT_EQ(all.flags, 0u);
  EXPECT_EQ(all.classes.at(u"C").flags, 0u);
}

TEST(ManifestReader, ProcessNamesAreWide) {
  // UTF-8 names become UTF-16 keys. The two-byte sequence for é turns into the single unit U+00E9.
  auto m = load("<manifest><options><processes><process name=\"\xC3\xA9t\xC3\xA9.exe\"/></processes></options></manifest>");
  EXPECT_EQ(m.processes.count(u"\u00e9t\u00e9.exe"), 1u);
}

// ---- Normalisation ------------------------------------------------------------------------

TEST(ManifestReader, CaptionPatternsBecomeStars) {
  struct caption_case_t {
    const char* caption;
    int kind;
    const char* expected_caption;
    const char* expected_variable;
  };
  // A caption of the form "[m0]:2:k:text" with k from 1 to 3 becomes a star pattern. Kind 1 puts
  // the star in front, kind 2 behind and kind 3 on both sides, and variablecaption is overwritten
  // with the bare text. Kind 4, a first number other than 2, or plain text leaves the caption as
  // it is, gives kind 0 and keeps "keep".
  const caption_case_t cases[] = {
      {"[m0]:2:3:a^2dot;b", 3, "*a:b*", "a:b"},
      {"[m0]:2:1:Sign in", 1, "*Sign in", "Sign in"},
      {"[m0]:2:2:x^up;y", 2, "x^y*", "x^y"},
      {"[m0]:2:1:", 1, "*", ""},
      {"[m0]:2:4:x", 0, "[m0]:2:4:x", "keep"},
      {"[m0]:1:1:x", 0, "[m0]:1:1:x", "keep"},
      {"Plain *", 0, "Plain *", "keep"},
  };
  for (const auto& c : cases) {
    auto m = load(one_form(std::string("<detection caption=\"") + c.caption + "\" variablecaption=\"keep\"/>"));
    const auto& d = m.forms[0].detection;
    EXPECT_EQ(d.captionkind, c.kind) << c.caption;
    EXPECT_EQ(d.caption, c.expected_caption) << c.caption;
    EXPECT_EQ(d.variablecaption, c.expected_variable) << c.caption;
  }
}

TEST(ManifestReader, FirstTwoFormsGetNormalisedRoles) {
  struct role_case_t {
    const char* first;
    const char* second;
    fcontext want_first;
    fcontext want_second;
  };
  const role_case_t cases[] = {
      {"", "", {1, 0, -1}, {1, 0, -1}},  // no fcontext at all: type 1 twice
      {"<fcontext type=\"pchange\" name=\"1\"/>", "<fcontext name=\"0\" parent=\"5\"/>", {2, 1, 0}, {1, 0, -1}},
      {"<fcontext type=\"unknown\" name=\"0\" parent=\"3\"/>", "<fcontext type=\"pchange\" parent=\"4\"/>",
       {1, 0, -1}, {2, 1, 4}},
      {"<fcontext type=\"unknown\" name=\"9\"/>", "<fcontext type=\"unknown\" name=\"9\"/>", {1, 0, -1}, {2, 1, 0}},
      {"<fcontext type=\"unknown\" name=\"1\" parent=\"-1\"/>", "<fcontext type=\"pchange\"/>", {2, 1, 0}, {2, 1, 0}},
  };
  for (const auto& c : cases) {
    auto m = load(std::string("<manifest><forms><form>") + c.first + "</form><form>" + c.second +
                  "</form><form><fcontext type=\"unknown\" name=\"9\" parent=\"8\"/></form></forms></manifest>");
    ASSERT_EQ(m.forms.size(), 3u);
    EXPECT_EQ(m.forms[0].fcontext, c.want_first) << c.first;
    EXPECT_EQ(m.forms[1].fcontext, c.want_second) << c.second;
    EXPECT_EQ(m.forms[2].fcontext, (fcontext{0, 9, 8})) << "third forms keep what the file says";
  }
}

TEST(ManifestReader, ValueKinds) {
  // A present value gives kind 0 whatever the flags say. Without a value, onetvalue plus askalways
  // gives 3, askalways alone gives 2, and choosevalue or nothing gives 1.
  const std::pair<const char*, int> cases[] = {
      {R"(value="v" onetvalue="1" askalways="1")", 0},
      {R"(onetvalue="1" askalways="1")", 3},
      {R"(askalways="1")", 2},
      {R"(choosevalue="c")", 1},
      {"", 1},
  };
  for (const auto& [attrs, kind] : cases)
    EXPECT_EQ(load(one_form(std::string("<fields><field ") + attrs + "/></fields>")).forms[0].fields[0].value.valuekind,
              kind) << attrs;
}

TEST(ManifestReader, PageUrlAndUrlCheck) {
  struct url_case_t {
    const char* name;
    const char* detection;
    bool checkurl;
    bool ourl_from_murl;
    const char* ourl;
  };
  // Without the alien prefix, web_checkurl ends true exactly when web_murl is present, and a
  // missing web_ourl is copied from web_murl. That is why web_checkurl="1" alone ends false. Under
  // the prefix, a "[m0]:2:1:" URL keeps the given flag, while a literal URL or a "[m0]:2:3:" one
  // turns it on.
  const url_case_t cases[] = {
      {"t.xml", R"(web_murl="m")", true, true, "m"},
      {"t.xml", R"(web_murl="m" web_ourl="o")", true, false, "o"},
      {"t.xml", R"(web_checkurl="1")", false, false, ""},
      {"t.xml", R"(web_checkurl="true" web_murl="m")", true, true, "m"},
      {"alien|t.xml", R"(web_murl="https://x")", true, true, "https://x"},  // a literal text is mode 1
      {"alien|t.xml", R"(web_murl="[m0]:2:1:x")", false, true, "[m0]:2:1:x"},
      {"alien|t.xml", R"(web_murl="[m0]:2:3:x")", true, true, "[m0]:2:3:x"},
      {"alien|t.xml", R"(web_murl="[m0]:2:1:x" web_checkurl="1")", true, true, "[m0]:2:1:x"},
  };
  for (const auto& c : cases) {
    // The second argument is the name the manifest is loaded under, which is where the "alien|"
    // prefix is read from.
    auto m = load(one_form(std::string("<detection ") + c.detection + "/>"), c.name);
    const auto& d = m.forms[0].detection;
    EXPECT_EQ(d.web_checkurl, c.checkurl) << c.name << " " << c.detection;
    EXPECT_EQ(d.ourl_from_murl, c.ourl_from_murl) << c.detection;
    EXPECT_EQ(d.web_ourl, c.ourl) << c.detection;
  }
}

TEST(ManifestReader, FieldIdentifiers) {
  // fieldid is formindex * 65536 plus the field's position, and formindex comes from the
  // normalised fcontext name. The pchange form gets name 1, hence 65536, and name 5 gives 5 *
  // 65536 + 1 for the second field.
  auto m = load(R"(<manifest><forms>
      <form><fields><field/><field/></fields></form>
      <form><fcontext type="pchange"/><fields><field/></fields></form>
      <form><fcontext name="5"/><fields><field/><field/></fields></form>
      <form><fcontext name="-3"/><fields><field/></fields></form>
      <form><fcontext name="2147483647"/><fields><field/><field/></fields></form>
    </forms></manifest>)");
  ASSERT_EQ(m.forms.size(), 5u);
  EXPECT_EQ(m.forms[0].fields[0].fieldid, 0);
  EXPECT_EQ(m.forms[0].fields[1].fieldid, 1);
  EXPECT_EQ(m.forms[1].fields[0].fieldid, 65536);
  EXPECT_EQ(m.forms[1].fields[0].formindex, 1);
  EXPECT_EQ(m.forms[2].fields[1].fieldid, 5 * 65536 + 1);
  EXPECT_EQ(m.forms[2].fields[1].formindex, 5);
  EXPECT_EQ(m.forms[3].fields[0].fieldid, 0) << "a negative start gives way to the largest id + 1";
  EXPECT_EQ(m.forms[4].fields[0].formindex, INT_MAX);
  // INT_MAX * 65536 does not fit in an int, so this case only checks that the two ids differ.
  EXPECT_NE(m.forms[4].fields[0].fieldid, m.forms[4].fields[1].fieldid);

  // A form built by hand calls assign_field_ids directly. The field that already holds 70000 keeps
  // it, and the unset ones continue from the largest id, taking 70001 and 70002 instead of 65536
  // plus their position.
  form kept;
  kept.fcontext.name = 1;
  kept.fields.resize(3);
  kept.fields[1].fieldid = 70000;
  assign_field_ids(kept);
  EXPECT_EQ(kept.fields[0].fieldid, 70001);
  EXPECT_EQ(kept.fields[1].fieldid, 70000);
  EXPECT_EQ(kept.fields[2].fieldid, 70002);
}

TEST(ManifestReader, LinkResolution) {
  // A field is linked when it has a direction or an rfieldindex. A missing rfieldform becomes 0,
  // the first form. A given index picks that field, and with no index, or one out of range, the
  // first password field is picked. refcount counts how many fields point at a target.
  auto m = load(R"(<manifest><forms>
      <form><fields>
        <field dbname="user"/>
        <field dbname="pw" password="1"/>
        <field dbname="missing-form" rfield="in" rfieldform="7" rfieldindex="0"/>
        <field dbname="never" rfield="in" rfieldform="-2" rfieldindex="0"/>
        <field dbname="no-direction"/>
      </fields></form>
      <form><fcontext type="pchange"/><fields>
        <field dbname="by-index0" rfield="in" rfieldindex="0"/>
        <field dbname="by-password" rfield="in"/>
        <field dbname="out-of-range" rfieldform="0" rfieldindex="9"/>
        <field dbname="form-without-link" rfieldform="0"/>
      </fields></form></forms></manifest>)");
  const auto& f0 = m.forms[0].fields;
  const auto& f1 = m.forms[1].fields;
  // One unresolvable link marks the whole manifest with refstatus 2, while the other links still
  // resolve.
  EXPECT_EQ(m.refstatus, 2) << "the link to form 7 cannot be resolved";
  EXPECT_EQ(f0[2].rfieldform, 7);
  EXPECT_EQ(f0[2].refid, -1);
  EXPECT_EQ(f0[2].rfieldindex, 0);
  EXPECT_EQ(f0[3].rfieldform, -2);
  EXPECT_EQ(f0[3].refid, -1);
  // A field with no link data has its rfieldform set to -1.
  EXPECT_EQ(f0[4].rfieldform, -1);

  EXPECT_EQ(f1[0].rfieldform, 0);
  EXPECT_EQ(f1[0].refid, f0[0].fieldid);
  EXPECT_EQ(f1[1].refid, f0[1].fieldid);
  EXPECT_EQ(f1[2].refid, f0[1].fieldid) << "an index out of range falls back to the first password field";
  EXPECT_EQ(f1[3].refid, -1) << "no index and no direction: left alone";
  EXPECT_EQ(f0[0].refcount, 1);
  EXPECT_EQ(f0[1].refcount, 2);
}

TEST(ManifestReader, LinkToAFormWithoutFieldsFails) {
  // The target form has no fields, so the link fails and refstatus becomes 2. rfieldform is still
  // filled in as 0.
  auto m = load(R"(<manifest><forms><form/><form><fcontext type="pchange"/><fields>
      <field rfield="in"/></fields></form></forms></manifest>)");
  EXPECT_EQ(m.refstatus, 2);
  EXPECT_EQ(m.forms[1].fields[0].rfieldform, 0);
  EXPECT_EQ(m.forms[1].fields[0].refid, -1);
}

TEST(ManifestReader, QuickLinkUse) {
  // When usequicklink is not given, it becomes 1 if web_qurl or processname is present and 2
  // otherwise. An explicit 1 or 2 is kept as given.
  const std::pair<const char*, int> cases[] = {
      {R"(<detection web_murl="u"/>)", 2},
      {R"(<detection web_murl="u" web_qurl="q"/>)", 1},
      {R"(<detection processname="p"/>)", 1},
      {R"(<detection/>)", 2},
      {R"(<detection web_murl="u"/><options usequicklink="1"/>)", 1},
      {R"(<detection processname="p"/><options usequicklink="2"/>)", 2},
  };
  for (const auto& [inner, expected] : cases)
    EXPECT_EQ(load(one_form(inner)).forms[0].options.usequicklink, expected) << inner;
}

// ---- Success, failure, names --------------------------------------------------------------

TEST(ManifestReader, EmptyTextLoadsAsADefaultManifest) {
  // The old id shows that the manifest is reset before loading. Empty text still counts as
  // success, and filename is set from the name passed in.
  manifest m;
  m.id = "old";
  ASSERT_TRUE(loadM_properlyS("x.xml", "", m));
  EXPECT_TRUE(m.id.empty());
  EXPECT_TRUE(m.forms.empty());
  EXPECT_EQ(m.origin, 0);
  EXPECT_EQ(m.filename, "x.xml");
}

TEST(ManifestReader, DocumentCutShortFailsInsteadOfLoadingHalf) {
  struct cut_case_t {
    const char* what;
    std::string text;
  };
  // Each of these documents is truncated or has trailing content, so parsing fails before the
  // normalisation pass could run.
  const cut_case_t cases[] = {
      {.what = "inside the fields", .text = R"(<manifest><forms><form><detection web_murl="u"/><fields>
      <field dbname="a"/><field dbname="b" password="1"/>)"},
      {.what = "inside a tag", .text = R"(<manifest><forms><form><detection web_mu)"},
      {.what = "root never closed", .text = "<manifest>"},
      {.what = "junk after the root", .text = "<manifest/><manifest/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    capture_t trace;
    manifest m;
    EXPECT_FALSE(loadM_properlyS("t", c.text, m));
    // The trace text is the function name, the parser's message, the line and, in brackets, the
    // column.
    EXPECT_TRUE(trace.contains_matching(R"(loadM_properlyS: .* at line \d+ \[\d+\]\.)")) << trace.dump();
    EXPECT_EQ(m.origin, 1) << "no normalisation ran";
  }
  // Blank text has no element at all and still loads as a default manifest.
  manifest m;
  // Blank text behaves like empty text: it is a success with origin 0, not a parse error.
  EXPECT_TRUE(loadM_properlyS("t", "  \n", m));
  EXPECT_EQ(m.origin, 0);
}

TEST(ManifestReader, ParseErrorFailsWithItsPosition) {
  capture_t trace;
  manifest m;
  m.id = "old";
  m.alien = true;
  EXPECT_FALSE(loadM_properlyS("n.xml", "<manifest>\n<forms><form><detection web_murl=\"u\"/></form>\n<bad <", m));
  // Columns count from zero. On the third line, "<bad <", the second '<' is at position 5.
  EXPECT_TRUE(trace.contains("loadM_properlyS: not well-formed (invalid token) at line 3 [5].")) << trace.dump();
  // The manifest was reset and filled up to the error; nothing else ran.
  EXPECT_TRUE(m.id.empty());
  ASSERT_EQ(m.forms.size(), 1u);
  EXPECT_TRUE(m.forms[0].detection.web_ourl.empty()) << "no normalisation";
  EXPECT_EQ(m.origin, 1);
  EXPECT_FALSE(m.alien);
  EXPECT_TRUE(m.filename.empty());
}

TEST(ManifestReader, NamesAndTheAlienPrefix) {
  // Only a lower-case "alien|" at the very start counts as the prefix. It is stripped to give
  // filename, and full_name puts it back to rebuild the original name. "alien|" alone gives an
  // empty filename.
  const std::tuple<const char*, bool, const char*> cases[] = {
      {"alien|C:/x/a.xml", true, "C:/x/a.xml"},
      {"alien|", true, ""},
      {"Alien|a.xml", false, "Alien|a.xml"},
      {"alien:a.xml", false, "alien:a.xml"},
      {"dir/alien|a.xml", false, "dir/alien|a.xml"},
  };
  for (const auto& [name, alien, filename] : cases) {
    auto m = load("<manifest/>", name);
    EXPECT_EQ(m.alien, alien) << name;
    EXPECT_EQ(m.filename, filename) << name;
    EXPECT_EQ(full_name(m), name);
  }
}

TEST(ManifestReader, FileLoadsThroughTheMapping) {
  manifest m;
  std::string path = manifest_test::fixture("logon_basic.xml");
  // loadM_properly reads the file at the path left after the prefix is removed and sets alien from
  // the prefix.
  ASSERT_TRUE(loadM_properly("alien|" + path, m));
  EXPECT_TRUE(m.alien);
  EXPECT_EQ(m.filename, path);
  ASSERT_EQ(m.forms.size(), 1u);
  EXPECT_EQ(m.forms[0].fields.size(), 3u);
  EXPECT_EQ(m.origin, 0);
}

TEST(ManifestReader, FileFailuresAreTracedAndLeaveTheManifestAlone) {
  manifest_test::scratch_dir_t dir("filefail");
  auto empty = dir.write("empty.xml", "");
  auto junk = dir.write("junk.xml", "\x89PNG\r\n\x1a\n binary");
  auto cut = dir.write("cut.xml", "<manifest><forms><form>");
  auto missing = dir.path() / "missing.xml";
  struct fail_case_t {
    const char* what;
    std::filesystem::path name;
    load_error reason;
    std::string trace;
    bool untouched;  // the manifest is left as it was
  };
  // u8string yields char8_t text, so this copies it into a std::string in order to build the
  // expected trace lines.
  auto u8 = [](const std::filesystem::path& p) { auto s = p.u8string(); return std::string(s.begin(), s.end()); };
  // Problems at the file level leave the manifest untouched, while XML errors reset it before
  // parsing. The trace names the path without the alien prefix. An empty file fails as no_access,
  // whereas empty text passed to loadM_properlyS succeeds. Column 23 is the length of the cut
  // text, the point where the input ran out.
  const fail_case_t cases[] = {
      {.what = "no such file",
       .name = missing,
       .reason = load_error::not_found,
       .trace = "File problem [notfound]: '" + u8(missing) + "'",
       .untouched = true},
      {.what = "no such file under the alien prefix",
       .name = "alien|" + u8(missing),
       .reason = load_error::not_found,
       .trace = "File problem [notfound]: '" + u8(missing) + "'",
       .untouched = true},
      {.what = "an empty file cannot be mapped",
       .name = empty,
       .reason = load_error::no_access,
       .trace = "File problem [noaccess]: '" + u8(empty) + "'",
       .untouched = true},
      {.what = "a folder cannot be opened as a file",
       .name = dir.path(),
       .reason = load_error::no_access,
       .trace = "File problem [noaccess]: '" + u8(dir.path()) + "'",
       .untouched = true},
      {.what = "bytes that are not XML",
       .name = junk,
       .reason = load_error::bad_xml,
       .trace = "loadM_properly: not well-formed (invalid token) at line 1 [0].",
       .untouched = false},
      {.what = "a document cut short",
       .name = cut,
       .reason = load_error::bad_xml,
       .trace = "loadM_properly: no element found at line 1 [23].",
       .untouched = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      capture_t trace;
      manifest m;
      m.id = "untouched";
      EXPECT_EQ(load_manifest(c.name, m), c.reason);
      EXPECT_TRUE(trace.contains(c.trace)) << trace.dump();
      EXPECT_EQ(m.id == "untouched", c.untouched);
    }
    capture_t trace;
    manifest m;
    m.id = "untouched";
    EXPECT_FALSE(loadM_properly(c.name, m));
    EXPECT_TRUE(trace.contains(c.trace)) << trace.dump();
    // loadM_properly must report a failure in exactly one trace line.
    EXPECT_EQ(trace.texts().size(), 1u) << trace.dump();
    EXPECT_EQ(m.id == "untouched", c.untouched);
  }
}

TEST(ManifestReader, LoadedFileHasNoFailureReason) {
  manifest m;
  capture_t trace;
  // A successful load returns none and writes nothing to the trace.
  EXPECT_EQ(load_manifest(manifest_test::fixture("logon_basic.xml"), m), load_error::none);
  EXPECT_EQ(m.forms.size(), 1u);
  EXPECT_TRUE(trace.texts().empty()) << trace.dump();
}

TEST(ManifestReader, EveryReasonHasItsOwnText) {
  const load_error reasons[] = {load_error::none,    load_error::not_found,     load_error::no_access,
                                load_error::bad_xml, load_error::out_of_memory, load_error::failed};
  std::set<std::string> texts;
  for (load_error r : reasons) texts.insert(load_error_text(r));
  // If two reasons shared a text, the set would hold fewer entries than there are reasons.
  EXPECT_EQ(texts.size(), std::size(reasons));
  EXPECT_STREQ(load_error_text(load_error::not_found), "not found");
  EXPECT_STREQ(load_error_text(load_error::bad_xml), "bad XML");
}

TEST(ManifestReader, CodeWords) {
  // Codes 0 to 5 have words, and any other code, negative ones included, is shown as the number in
  // brackets.
  const std::pair<int, const char*> cases[] = {{0, "undef"},  {1, "notfound"}, {2, "noaccess"}, {3, "badfile"},
                                               {4, "badcrc"}, {5, "nodll"},    {6, "[6]"},      {-1, "[-1]"}};
  for (const auto& [code, word] : cases) EXPECT_EQ(errors::code_word(code), word);
  // fileload_error carries a code along with its message, and a reference to its
  // std::runtime_error base gives the same what().
  errors::fileload_error e("p", 4);
  EXPECT_EQ(e.code(), 4);
  EXPECT_STREQ(e.what(), "p");
  const std::runtime_error& base = e;
  EXPECT_STREQ(base.what(), "p");
}
