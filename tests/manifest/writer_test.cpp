/*
 * Checks write_manifest: the exact tab-indented layout with one attribute per line, the values it
 * leaves out as defaults, and how it escapes and percent-encodes text. It also covers how captions
 * and form contexts are rewritten and how links between fields are recomputed or dropped. Several
 * tests load the written text back and compare, so the writer and the loader from
 * manifest_test_util are checked as a pair. The writer also changes the manifest it is given: it
 * stamps the version and rewrites link members, and later assertions read those changes.
 */
#include <gtest/gtest.h>

#include <string>

#include "manifest_test_util.h"

using namespace manifests;
using manifest_test::load;
using manifest_test::one_form;

TEST(ManifestWriter, MinimalManifestLayout) {
  auto m = load(R"(<manifest><forms><form><detection web_murl="https://www.example.com/login"/></form></forms></manifest>)");
  const char* expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<manifest>\n"
      "\t<descriptor\n"
      "\t\tversion=\"2.4.3\"\n"
      "\t/>\n"
      "\t<forms>\n"
      "\t\t<form>\n"
      "\t\t\t<detection\n"
      "\t\t\t\tweb_murl=\"https://www.example.com/login\"\n"
      "\t\t\t\tweb_checkurl=\"1\"\n"
      "\t\t\t/>\n"
      "\t\t\t<options\n"
      "\t\t\t\tusequicklink=\"2\"\n"
      "\t\t\t/>\n"
      "\t\t</form>\n"
      "\t</forms>\n"
      "</manifest>\n";
  // Attributes absent from the input, web_checkurl and usequicklink, still appear in the output,
  // so the defaults filled in around loading and writing are part of the expected text.
  EXPECT_EQ(write_manifest(m), expected);
  // Writing replaces the manifest's version in memory with 2.4.3, the same value put in the
  // descriptor.
  EXPECT_EQ(m.version, "2.4.3");
}

TEST(ManifestWriter, EveryMemberInItsPlace) {
  manifest m;
  m.id = "i"; m.created = "c"; m.modified = "m"; m.integrity = "g"; m.source = "s"; m.size = "z";
  m.storage_id = "st"; m.version = "1.0";
  form& f = m.forms.emplace_back();
  f.fcontext = {2, 1, 3};
  auto& d = f.detection;
  d.caption = "Title"; d.variablecaption = "v"; d.web_ourl = "o"; d.web_murl = "mu"; d.web_qurl = "q";
  d.web_checkurl = true; d.dlg_tab = "t"; d.dlg_class = "k"; d.emu_pattern = "e"; d.names = "n";
  d.monitor = true; d.processname = "p"; d.commandline = "cl";
  auto& o = f.options;
  // balooncount 0 is written in the expected text below, while OptionsElement shows a balooncount
  // of 3 left out.
  o.choosename = "cn"; o.sidekick = "sk"; o.ownernote = "on"; o.quicklink = "ql"; o.balooncount = 0;
  o.autoprompt = true; o.lockfields = true; o.submittype = 2; o.iconkey = "ik"; o.iconlocation = "il";
  o.usequicklink = 1; o.recheckwindowafterfillin = true; o.qlwocred = true; o.extra = "x=1\ny=a=b";
  field& x = f.fields.emplace_back();
  x.displayname = "d"; x.type = ft_check; x.dbname = "db"; x.path = "pa"; x.policy = "po";
  x.value.value = "v"; x.value.choosevalue = "cv"; x.rfield = 2; x.rfieldform = -2;
  x.value.askalways = true; x.value.onetvalue = true; x.password = true; x.submit = true; x.useit = true;
  x.accid = 0;
  // The expected text fixes the attribute order and shows the renamings: names goes out as
  // names_ext and path as path_ext, fcontext {2, 1, 3} as type pchange, name 1, parent 3,
  // submittype 2 as nosubmit, rfield 2 as out, and each line of extra as an attribute of its own;
  // the version 1.0 set above is replaced by 2.4.3.
  const char* expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest>\n"
      "\t<descriptor\n\t\tid=\"i\"\n\t\tcreated=\"c\"\n\t\tmodified=\"m\"\n\t\tintegrity=\"g\"\n"
      "\t\tsource=\"s\"\n\t\tsize=\"z\"\n\t\tstorage_id=\"st\"\n\t\tversion=\"2.4.3\"\n\t/>\n"
      "\t<forms>\n\t\t<form>\n"
      "\t\t\t<fcontext\n\t\t\t\ttype=\"pchange\"\n\t\t\t\tname=\"1\"\n\t\t\t\tparent=\"3\"\n\t\t\t/>\n"
      "\t\t\t<detection\n\t\t\t\tcaption=\"Title\"\n\t\t\t\tvariablecaption=\"v\"\n\t\t\t\tweb_ourl=\"o\"\n"
      "\t\t\t\tweb_murl=\"mu\"\n\t\t\t\tweb_qurl=\"q\"\n\t\t\t\tweb_checkurl=\"1\"\n\t\t\t\tdlg_tab=\"t\"\n"
      "\t\t\t\tdlg_class=\"k\"\n\t\t\t\temu_pattern=\"e\"\n\t\t\t\tnames_ext=\"n\"\n\t\t\t\tmonitor=\"1\"\n"
      "\t\t\t\tprocessname=\"p\"\n\t\t\t\tcommandline=\"cl\"\n\t\t\t/>\n"
      "\t\t\t<options\n\t\t\t\tchoosename=\"cn\"\n\t\t\t\tsidekick=\"sk\"\n\t\t\t\townernote=\"on\"\n"
      "\t\t\t\tquicklink=\"ql\"\n\t\t\t\tbalooncount=\"0\"\n\t\t\t\tautoprompt=\"1\"\n\t\t\t\tlockfields=\"1\"\n"
      "\t\t\t\tsubmittype=\"nosubmit\"\n\t\t\t\ticonkey=\"ik\"\n\t\t\t\ticonlocation=\"il\"\n"
      "\t\t\t\tusequicklink=\"1\"\n\t\t\t\trecheckwindowafterfillin=\"1\"\n\t\t\t\tqlwocred=\"1\"\n"
      "\t\t\t\tx=\"1\"\n\t\t\t\ty=\"a=b\"\n\t\t\t/>\n"
      "\t\t\t<fields>\n\t\t\t\t<field\n\t\t\t\t\tdisplayname=\"d\"\n\t\t\t\t\ttype=\"check\"\n"
      "\t\t\t\t\tdbname=\"db\"\n\t\t\t\t\tpath_ext=\"pa\"\n\t\t\t\t\tpolicy=\"po\"\n\t\t\t\t\tvalue=\"v\"\n"
      "\t\t\t\t\tchoosevalue=\"cv\"\n\t\t\t\t\trfield=\"out\"\n\t\t\t\t\trfieldform=\"-2\"\n"
      "\t\t\t\t\taskalways=\"1\"\n\t\t\t\t\tonetvalue=\"1\"\n\t\t\t\t\tpassword=\"1\"\n\t\t\t\t\tsubmit=\"1\"\n"
      "\t\t\t\t\tuseit=\"1\"\n\t\t\t\t\taccid=\"0\"\n\t\t\t\t/>\n\t\t\t</fields>\n"
      "\t\t</form>\n\t</forms>\n</manifest>\n";
  EXPECT_EQ(write_manifest(m), expected);
}

TEST(ManifestWriter, EmptyManifestWritesNothing) {
  manifest m;
  // A manifest with nothing in it writes an empty string rather than a bare document, and its
  // version is left unset.
  EXPECT_EQ(write_manifest(m), "");
  EXPECT_TRUE(m.version.empty());
  m.forms.emplace_back().detection.web_checkurl = true;  // an empty form
  // Setting web_checkurl alone does not make the form count as content, so the output stays empty.
  EXPECT_EQ(write_manifest(m), "");
  EXPECT_TRUE(m.version.empty());
}

TEST(ManifestWriter, DefaultFormAndDefaultFieldAreWritten) {
  manifest m;
  // One field with only its type is enough to write the form; its detection element is written
  // even when empty, while options and fcontext are left out.
  m.forms.emplace_back().fields.emplace_back().type = ft_edit;
  std::string xml = write_manifest(m);
  EXPECT_NE(xml.find("\t\t\t<detection\n\t\t\t/>\n"), std::string::npos) << xml;
  EXPECT_NE(xml.find("\t\t\t\t<field\n\t\t\t\t\ttype=\"edit\"\n\t\t\t\t/>\n"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("<options"), std::string::npos);
  EXPECT_EQ(xml.find("<fcontext"), std::string::npos) << "type 1 with name and parent -1";
}

TEST(ManifestWriter, Escaping) {
  manifest m;
  auto& f = m.forms.emplace_back();
  f.fields.emplace_back().displayname = "a\"b&c'd<e>f\tg\rh\ni\x01j\x7f";
  std::string xml = write_manifest(m);
  // The five markup characters become named entities, tab, CR and LF become numeric references,
  // the 0x01 byte is replaced by a three-byte sequence, and 0x7f passes through unchanged.
  EXPECT_NE(xml.find("displayname=\"a&quot;b&amp;c&apos;d&lt;e&gt;f&#9;g&#13;h&#10;i\xEF\xBF\xBDj\x7f\""),
            std::string::npos) << xml;
  // Characters survive the way back; the unrepresentable control byte does not break the text.
  auto r = load(xml);
  // Only the replaced control byte differs after the round trip; every other character reads back
  // as it was set.
  EXPECT_EQ(r.forms[0].fields[0].displayname, "a\"b&c'd<e>f\tg\rh\ni\xEF\xBF\xBDj\x7f");
}

TEST(ManifestWriter, EncodedMembers) {
  manifest m;
  auto& f = m.forms.emplace_back();
  f.detection.names = "a\tb";
  f.detection.processname = "%ProgramFiles%\\x\r";
  f.detection.commandline = "\"x\" -a\n";
  auto& x = f.fields.emplace_back();
  x.value.value = std::string("%41\t\0z", 6);
  x.value.choosevalue = "<&>";
  // names, processname, commandline and value are percent-encoded with lower-case hex before
  // entity escaping: % becomes %25, tab %09, CR %0d, LF %0a and NUL %00, while the quote in
  // commandline still becomes &quot;.
  std::string xml = write_manifest(m);
  EXPECT_NE(xml.find("names_ext=\"a%09b\""), std::string::npos);
  EXPECT_NE(xml.find("processname=\"%25ProgramFiles%25\\x%0d\""), std::string::npos);
  EXPECT_NE(xml.find("commandline=\"&quot;x&quot; -a%0a\""), std::string::npos);
  EXPECT_NE(xml.find("value=\"%2541%09%00z\""), std::string::npos) << xml;
  // choosevalue is not percent-encoded, only entity-escaped.
  EXPECT_NE(xml.find("choosevalue=\"&lt;&amp;&gt;\""), std::string::npos);
  // Loading undoes both layers, including the embedded NUL, which is why the value strings are
  // built with an explicit length of 6.
  auto r = load(xml);
  EXPECT_EQ(r.forms[0].detection.names, "a\tb");
  EXPECT_EQ(r.forms[0].detection.processname, "%ProgramFiles%\\x\r");
  EXPECT_EQ(r.forms[0].detection.commandline, "\"x\" -a\n");
  EXPECT_EQ(r.forms[0].fields[0].value.value, std::string("%41\t\0z", 6));
  EXPECT_EQ(r.forms[0].fields[0].value.choosevalue, "<&>");
}

TEST(ManifestWriter, WildcardCaptionsBecomePatterns) {
  struct caption_case_t {
    const char* caption;
    int kind;
    const char* variable;
    const char* out_caption;
    const char* out_variable;
  };
  // The rewritten caption is [m0]:2:K: followed by the text without its outer stars, where K is 1
  // for a leading star, 2 for a trailing one and 3 for both, with ':' written as ^2dot; and '^' as
  // ^up;. For "*a:b*" both sides give 3, the inner a:b becomes a^2dot;b, and that text also
  // becomes variablecaption. Captions whose only star is inside or escaped stay as they are, with
  // their own variable caption.
  const caption_case_t cases[] = {
      {"*", 0, "", "[m0]:2:1:", ""},
      {"*a:b*", 0, "", "[m0]:2:3:a^2dot;b", "a^2dot;b"},
      {"*x^y", 0, "", "[m0]:2:1:x^up;y", "x^up;y"},
      {"Login*", 0, "", "[m0]:2:2:Login", "Login"},
      {"**", 0, "", "[m0]:2:3:", ""},
      {"*a\\*", 0, "", "[m0]:2:1:a\\*", "a\\*"},   // the last star is escaped: a leading wildcard
      {"a\\*", 0, "v", "a\\*", "v"},              // escaped single star: unchanged
      {"a*b", 0, "v", "a*b", "v"},                 // a star inside: unchanged
      {"a*b*", 0, "v", "a*b*", "v"},               // two stars, the first inside: unchanged
      {"*a*b", 0, "", "[m0]:2:1:a*b", "a*b"},
      {"Plain", 0, "v", "Plain", "v"},
      // A wildcard caption held consistently keeps its kind, whatever stars its text holds.
      {"*ab*", 1, "ab*", "[m0]:2:1:ab*", "ab*"},
      {"*", 2, "", "[m0]:2:2:", ""},
      {"a\\*", 2, "a\\", "[m0]:2:2:a\\", "a\\"},
      {"*ab*", 2, "zz", "[m0]:2:3:ab", "ab"},     // inconsistent: the caption decides
  };
  for (const auto& c : cases) {
    manifest m;
    auto& d = m.forms.emplace_back().detection;
    d.caption = c.caption;
    d.captionkind = c.kind;
    d.variablecaption = c.variable;
    std::string xml = write_manifest(m);
    EXPECT_NE(xml.find(std::string("caption=\"") + c.out_caption + "\"\n"), std::string::npos) << c.caption << "\n" << xml;
    // An empty expected variable caption means the attribute must be absent, as happens when the
    // wildcard text is empty.
    if (*c.out_variable)
      EXPECT_NE(xml.find(std::string("variablecaption=\"") + c.out_variable + "\""), std::string::npos) << c.caption;
    else
      EXPECT_EQ(xml.find("variablecaption="), std::string::npos) << c.caption;
    EXPECT_EQ(d.caption, c.caption) << "the manifest keeps its own caption";
  }
}

TEST(ManifestWriter, FcontextLines) {
  struct fc_case_t {
    std::size_t index;
    fcontext fc;
    const char* lines;  // "" when the element is left out
  };
  // At index 0 none of these cases produce the element. At index 1 a name or parent of 0 is left
  // out and -1 is written; from index 2 on it is the other way round. Type 1 and type 7 give no
  // type line, 0 is written as unknown and 2 as pchange.
  const fc_case_t cases[] = {
      {0, {1, 0, -1}, ""},
      {0, {1, -1, -1}, ""},
      {0, {1, 0, 4}, ""},
      {1, {2, 1, 0}, "type=\"pchange\"|name=\"1\""},
      {1, {0, 0, 0}, "type=\"unknown\""},
      {1, {1, 5, -1}, "name=\"5\"|parent=\"-1\""},
      {1, {7, 1, 2}, "name=\"1\"|parent=\"2\""},
      // Later forms keep their roles exactly: 0 is written, -1 is the default.
      {2, {1, 0, -1}, "name=\"0\""},
      {2, {2, 1, 0}, "type=\"pchange\"|name=\"1\"|parent=\"0\""},
      {2, {1, -1, -1}, ""},
      {2, {0, -1, 3}, "type=\"unknown\"|parent=\"3\""},
  };
  for (const auto& c : cases) {
    manifest m;
    m.forms.resize(c.index + 1);
    m.forms[c.index].fcontext = c.fc;
    // dlg_tab gives the form content of its own, so the form is written even when its fcontext is
    // not.
    m.forms[c.index].detection.dlg_tab = "t";
    std::string xml = write_manifest(m);
    std::string want;
    if (*c.lines) {
      want = "\t\t\t<fcontext\n";
      std::string l = c.lines;
      // Each bar-separated piece becomes one indented line: for "a|b" the first find gives bar 1
      // and the piece a, the next finds none, substr with npos takes the rest, b, and p becomes
      // npos, ending the loop.
      for (std::size_t p = 0; p != std::string::npos;) {
        std::size_t bar = l.find('|', p);
        want += "\t\t\t\t" + l.substr(p, bar == std::string::npos ? bar : bar - p) + "\n";
        p = bar == std::string::npos ? bar : bar + 1;
      }
      // Ending the match on the detection opener checks that the fcontext element comes directly
      // before detection.
      want += "\t\t\t/>\n\t\t\t<detection";
      EXPECT_NE(xml.find(want), std::string::npos) << c.index << " " << c.lines << "\n" << xml;
    } else {
      EXPECT_EQ(xml.find("<fcontext"), std::string::npos) << c.index;
    }
  }
}

TEST(ManifestWriter, OptionsElement) {
  manifest m;
  auto& o = m.forms.emplace_back().options;
  o.balooncount = 3;
  o.usequicklink = 0;
  o.iconkey = "k";
  // Lines that could not come back as attributes of their own are left out; a repeated name
  // keeps its last value.
  o.extra = "good=1\n=nameless\nbad name=2\nchoosename=clash\nnoequals\ngood=2\n9lead=x\n\xC3\xA9t=\xC3\xA9";
  // Of the extra lines, =nameless, bad name=2, choosename=clash and 9lead=x are left out: an empty
  // name, a blank in the name, a clash with a real attribute and a leading digit. good takes the
  // place of its first line with the value of its last, noequals gets an empty value, and the
  // UTF-8 name passes.
  std::string xml = write_manifest(m);
  const char* expected =
      "\t\t\t<options\n\t\t\t\ticonkey=\"k\"\n\t\t\t\tusequicklink=\"0\"\n"
      "\t\t\t\tgood=\"2\"\n\t\t\t\tnoequals=\"\"\n\t\t\t\t\xC3\xA9t=\"\xC3\xA9\"\n\t\t\t/>\n";
  EXPECT_NE(xml.find(expected), std::string::npos) << xml;
  // balooncount 3 is left out, while usequicklink 0 is written.
  EXPECT_EQ(xml.find("balooncount"), std::string::npos);
  auto r = load(xml);
  // Reading back gives the kept lines in written order, joined by newlines without a trailing one.
  EXPECT_EQ(r.forms[0].options.extra, "good=2\nnoequals=\n\xC3\xA9t=\xC3\xA9");
  o.usequicklink = 5;
  // usequicklink 5 is left out entirely.
  EXPECT_EQ(write_manifest(m).find("usequicklink"), std::string::npos);
}

TEST(ManifestWriter, LinkIndexesAreRecomputed) {
  auto m = load(R"(<manifest><forms>
      <form><fields><field dbname="u"/><field dbname="p" password="1"/></fields></form>
      <form><fcontext type="pchange"/><fields>
        <field dbname="to-user" rfield="in" rfieldindex="0"/>
        <field dbname="to-pw" rfield="in"/>
        <field dbname="idx-only" rfieldindex="1"/>
      </fields></form></forms></manifest>)");
  std::string xml = write_manifest(m);
  // Writing fills rfieldindex in memory with the target's position in form 0: to-user keeps 0,
  // to-pw, which has only a direction, gets 1, the password field, and idx-only keeps its 1.
  const auto& f1 = m.forms[1].fields;
  EXPECT_EQ(f1[0].rfieldindex, 0);
  EXPECT_EQ(f1[1].rfieldindex, 1);
  EXPECT_EQ(f1[2].rfieldindex, 1);
  // Position 0 is written: without it the link would come back to the first password field.
  auto r = load(xml);
  EXPECT_EQ(r.forms[1].fields[0].refid, r.forms[0].fields[0].fieldid);
  EXPECT_EQ(r.forms[1].fields[1].refid, r.forms[0].fields[1].fieldid);
  EXPECT_EQ(r.forms[1].fields[2].refid, r.forms[0].fields[1].fieldid);
  // idx-only came with a position but no direction; it reads back linked to the password field
  // with rfield still 0.
  EXPECT_EQ(r.forms[1].fields[2].rfield, 0);
}

TEST(ManifestWriter, LinksToVanishedFieldsAreDropped) {
  manifest m;
  m.forms.resize(2);
  m.forms[0].fcontext = {1, 0, -1};
  m.forms[1].fcontext = {2, 1, 0};
  m.forms[0].fields.resize(1);
  m.forms[1].fields.resize(2);
  auto& target = m.forms[0].fields[0];
  target.fieldid = 10;
  target.dbname = "t";
  auto& gone = m.forms[1].fields[0];
  gone.dbname = "gone";
  gone.rfield = 1;
  gone.rfieldform = 0;
  gone.refid = 99;  // no field 99 in form 0
  auto& missing_form = m.forms[1].fields[1];
  missing_form.dbname = "missing-form";
  missing_form.rfield = 1;
  missing_form.rfieldform = 6;
  missing_form.refid = 3;
  // A refid that matches no field of an existing form clears the whole link. A link to form 6,
  // beyond the two forms, keeps rfieldform and refid but has no position to write.
  std::string xml = write_manifest(m);
  const field& gone_after = m.forms[1].fields[0];
  const field& missing_after = m.forms[1].fields[1];
  EXPECT_EQ(gone_after.rfieldform, -1);
  EXPECT_EQ(gone_after.refid, -1);
  EXPECT_EQ(gone_after.rfield, 0);
  EXPECT_EQ(gone_after.rfieldindex, -1);
  EXPECT_EQ(missing_after.rfieldform, 6) << "a link to a form that does not exist keeps its members";
  EXPECT_EQ(missing_after.refid, 3);
  EXPECT_EQ(missing_after.rfieldindex, -1);
  // The form number goes out, so that it does not come back as a link to form 0.
  auto r = load(xml);
  EXPECT_EQ(r.forms[1].fields[1].rfieldform, 6);
  // After reloading, form 6 is kept but the link is unresolved, with refid -1.
  EXPECT_EQ(r.forms[1].fields[1].refid, -1);
  EXPECT_EQ(r.forms[1].fields[0].rfield, 0);
}

TEST(ManifestWriter, LeftOutFieldsDoNotShiftLinks) {
  manifest m;
  m.forms.resize(2);
  m.forms[0].fcontext = {1, 0, -1};
  m.forms[1].fcontext = {2, 1, 0};
  m.forms[0].fields.resize(3);
  m.forms[1].fields.resize(2);
  auto& blank = m.forms[0].fields[0];  // empty: left out of the text
  blank.value.onetvalue = true;
  blank.fieldid = 0;
  auto& user = m.forms[0].fields[1];
  user.dbname = "user";
  user.fieldid = 1;
  auto& pw = m.forms[0].fields[2];
  pw.dbname = "pw";
  pw.password = true;
  pw.fieldid = 2;
  auto& link = m.forms[1].fields[0];
  link.dbname = "again";
  link.rfield = 1;
  link.rfieldform = 0;
  link.refid = 1;
  auto& to_blank = m.forms[1].fields[1];
  to_blank.dbname = "to-blank";
  to_blank.rfield = 1;
  to_blank.rfieldform = 0;
  to_blank.refid = 0;
  // The blank field holds only onetvalue and is not written, so user comes first in the text. In
  // memory rfieldindex is 1, its list position, yet the link must read back pointing at the first
  // written field.
  std::string xml = write_manifest(m);
  EXPECT_EQ(m.forms[1].fields[0].rfieldindex, 1) << "in memory: the position in the list";
  EXPECT_EQ(m.forms[1].fields[1].rfield, 0) << "a link to a field that is not written is dropped";
  auto r = load(xml);
  ASSERT_EQ(r.forms[0].fields.size(), 2u);
  EXPECT_EQ(r.forms[1].fields[0].refid, r.forms[0].fields[0].fieldid);
  EXPECT_EQ(r.forms[0].fields[0].dbname, "user");
  EXPECT_EQ(r.forms[1].fields[1].rfield, 0);
}

TEST(ManifestWriter, AccidAndNumbers) {
  manifest m;
  auto& x = m.forms.emplace_back().fields.emplace_back();
  x.accid = 0;
  std::string xml = write_manifest(m);
  EXPECT_NE(xml.find("accid=\"0\""), std::string::npos);
  x.accid = -1;
  // -1 is the accid value left out; 0 and other negative numbers are written as they are.
  EXPECT_EQ(write_manifest(m).find("accid"), std::string::npos);
  x.accid = -7;
  EXPECT_NE(write_manifest(m).find("accid=\"-7\""), std::string::npos);
}

TEST(ManifestWriter, UnresolvedLinksStayUnresolved) {
  // A link with an explicit form 0 and no position is left alone by the reader; written back it
  // must not come back resolved against the first password field.
  auto m = load(one_form(R"(<fields><field dbname="u"/><field dbname="p" password="1"/>
      <field dbname="x" rfield="in" rfieldform="0"/></fields>)"));
  ASSERT_EQ(m.forms[0].fields[2].refid, -1);
  // The field keeps rfieldform 0 with no position, and writing the reloaded manifest again must
  // give the same text, so the round trip is stable.
  std::string first = write_manifest(m);
  auto r = load(first);
  EXPECT_EQ(r.forms[0].fields[2].rfieldform, 0);
  EXPECT_EQ(r.forms[0].fields[2].refid, -1);
  EXPECT_EQ(write_manifest(r), first);
}

TEST(ManifestWriter, DroppedLinksCascade) {
  // A link to a field that is left out is dropped; a field that held nothing but that link is
  // then left out too, and so is the link to it, in whatever order the fields stand.
  manifest m;
  m.forms.resize(1);
  m.forms[0].fcontext = {1, 0, -1};
  auto& fields = m.forms[0].fields;
  fields.resize(4);
  for (int i = 0; i < 4; ++i) {
    fields[std::size_t(i)].fieldid = i;
    fields[std::size_t(i)].value.onetvalue = true;
  }
  auto link = [&](int from, int to) {
    field& x = fields[std::size_t(from)];
    x.rfield = 1;
    x.rfieldform = 0;
    x.refid = to;
  };
  link(0, 1);  // 0 -> 1 -> 2 -> 3, and 3 is empty
  link(1, 2);
  link(2, 3);
  fields.emplace_back().dbname = "kept";
  fields.back().fieldid = 4;
  // The chain points forward, so field 0's target becomes empty only after the links of fields 1
  // and 2 are dropped; all three must end with their links cleared.
  std::string xml = write_manifest(m);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fields[std::size_t(i)].rfield, 0) << i;
    EXPECT_EQ(fields[std::size_t(i)].refid, -1) << i;
    EXPECT_EQ(fields[std::size_t(i)].rfieldindex, -1) << i;
  }
  // No rfield text remains anywhere, which also rules out rfieldform and rfieldindex.
  EXPECT_EQ(xml.find("rfield"), std::string::npos) << xml;
  auto r = load(xml);
  // Only the field with a dbname survives the cascade.
  ASSERT_EQ(r.forms[0].fields.size(), 1u);
  EXPECT_EQ(r.forms[0].fields[0].dbname, "kept");
}

// The process / class / caption tree that the reader reads goes back out: one "type" word per
// element, further words of the same entry as repeated empty elements, which the reader adds.
TEST(ManifestWriter, ProcessTreeIsKept) {
  manifest m;
  m.id = "{00000000-0000-0000-0000-000000000001}";
  process& term = m.processes[u"terminal.exe"];
  term.flags = pf_first | pf_runtimer;
  class_& dlg = term.classes[u"TermLogonDlg"];
  dlg.flags = pf_dialog;
  dlg.captions[u"Connect to host"] = pf_edit | pf_button;
  dlg.captions[u"Reconnect"] = 0;
  m.processes[u"all"].classes[u"#32770"].flags = pf_protected;
  m.processes[u"caf\u00e9.exe"];  // no flags, no classes: still an entry

  // The process tree is written even though this manifest has no forms.
  const std::string xml = write_manifest(m);
  const char* expected_tree =
      "\t<options>\n"
      "\t\t<processes>\n"
      "\t\t\t<process\n"
      "\t\t\t\tname=\"all\"\n"
      "\t\t\t>\n"
      "\t\t\t\t<classes>\n"
      "\t\t\t\t\t<class\n"
      "\t\t\t\t\t\tname=\"#32770\"\n"
      "\t\t\t\t\t\ttype=\"protected\"\n"
      "\t\t\t\t\t/>\n"
      "\t\t\t\t</classes>\n"
      "\t\t\t</process>\n";
  // The tree goes in a manifest-level options element after the descriptor. The all process has no
  // flags of its own and gets a name but no type line, and its one class gets the single word
  // protected.
  EXPECT_NE(xml.find(expected_tree), std::string::npos) << xml;
  EXPECT_LT(xml.find("<descriptor"), xml.find("<options")) << xml;

  manifest back = load(xml);
  // Reading back must give an equal tree, and writing that again the same text, with café.exe and
  // the flags on terminal.exe included.
  EXPECT_EQ(back.processes, m.processes) << xml;
  EXPECT_EQ(write_manifest(back), xml);
}

TEST(ManifestWriter, ProcessTreeEdgeCases) {
  struct tree_case_t {
    const char* what;
    std::u16string process;
    std::uint32_t flags = 0;
    std::uint32_t expected_flags = 0;
    const char* expected_text = "";
  };
  // 0x1FEF has every bit from 0x1 to 0x1000 set except 0x10, the bit without a word, so it comes
  // back whole; only one of its words is looked for in the text.
  const tree_case_t cases[] = {
      {.what = "a bit without a word cannot be written and reads back clear",
       .process = u"p.exe", .flags = 0x10 | pf_skip, .expected_flags = pf_skip, .expected_text = "type=\"skip\""},
      {.what = "a name with markup characters is escaped",
       .process = u"a<b>&\"c\".exe", .expected_text = "name=\"a&lt;b&gt;&amp;&quot;c&quot;.exe\""},
      {.what = "every word of the table, in bit order",
       .process = u"all.exe", .flags = 0x1FEF, .expected_flags = 0x1FEF, .expected_text = "type=\"forceload\""},
      {.what = "an empty name stays an entry of its own",
       .process = u"", .expected_text = "name=\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    manifest m;
    m.processes[c.process].flags = c.flags;
    const std::string xml = write_manifest(m);
    EXPECT_NE(xml.find(c.expected_text), std::string::npos) << xml;
    manifest back = load(xml);
    ASSERT_EQ(back.processes.size(), 1u) << xml;
    EXPECT_EQ(back.processes.begin()->first, c.process);
    // Flags come back only as the words written, so 0x10 | pf_skip returns as pf_skip alone.
    EXPECT_EQ(back.processes.begin()->second.flags, c.expected_flags);
  }
}
