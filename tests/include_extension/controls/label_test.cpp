// Label discovery on small pages: label elements, the walk beside the control, its
// boundaries, the trim set, and a hostile nesting depth.
#include <gtest/gtest.h>

#include <functional>

#include "include_extension/controls/controls_fixture.h"
#include "include_extension/controls/Control.h"
#include "include_extension/controls/Controls.h"
#include "include_extension/controls/Labels.h"
#include "tracecore/test_sink.h"

namespace qvext::controls {

namespace {

using docmodel::element_t;
using docmodel::page_t;
using tracecore::testing::capture_t;

class Label : public fixture::model_test_t {
 protected:
  // The label of the control built from e ("<none>" when nothing was found).
  std::string label_of(element_t& e) { return label_in(page_, e); }
  static std::string label_in(page_t& page, element_t& e) {
    key_table_t table;
    ffcontrol c(table, e.as<nsIDOMNode>(), page.document());
    EXPECT_NE(c.type, kind_unknown) << e.locator();
    std::string text = "<none>";
    EXPECT_EQ(ffcontrol::get_label(c.element, c.type, c.name, c.id, text), NS_OK);
    return text;
  }
  // Used by label_of; tests that need one page per row build their own page_t and call label_in.
  page_t page_{"https://site.test/"};
};

// Each row builds a small tree under body, returns the control to label and gives the label the
// walk should produce.
TEST_F(Label, CaptionsBesideTheControl) {
  struct row_t {
    const char* what;
    std::function<element_t&(element_t& body)> build;
    const char* expected;
  } rows[] = {
      {"caption before a password field in the same cell, colon kept",
       [](element_t& b) -> element_t& {
         // The caption and the field share one cell; the colon is kept because it is not in the
         // trim set.
         auto& td = b.add("table").add("tr").add("td");
         td.add_text("Password:");
         return td.add("input", {{"type", "password"}, {"name", "p"}});
       },
       "Password:"},
      {"caption in the previous cell of the row",
       [](element_t& b) -> element_t& {
         auto& tr = b.add("table").add("tr");
         tr.add("td").add_text("User name:");
         return tr.add("td").add("input", {{"type", "text"}, {"name", "u"}});
       },
       "User name:"},
      {"check box followed by its caption",
       [](element_t& b) -> element_t& {
         auto& p = b.add("p");
         // For a check box the walk reads the text after the control, so the box is returned while
         // its caption is added after it.
         auto& box = p.add("input", {{"type", "checkbox"}, {"name", "r"}});
         p.add_text(" Remember me");
         return box;
       },
       "Remember me"},
      {"check box with text only before it",
       [](element_t& b) -> element_t& {
         auto& p = b.add("p");
         p.add_text("Remember me");
         return p.add("input", {{"type", "checkbox"}, {"name", "r"}});
       },
       "<none>"},
      {"script text is never a label",
       [](element_t& b) -> element_t& {
         auto& p = b.add("p");
         p.add_text("Login");
         // The script sits between the caption and the field, so the backward walk crosses it
         // without taking its text.
         p.add("script").add_text("var secret = 1;");
         return p.add("input", {{"type", "text"}, {"name", "u"}});
       },
       "Login"},
      {"second input of a paragraph stops at the first",
       [](element_t& b) -> element_t& {
         auto& p = b.add("p");
         p.add_text("First");
         // The backward walk from input b meets input a after "Second" and stops there, so "First"
         // is never read.
         p.add("input", {{"type", "text"}, {"name", "a"}});
         p.add_text("Second");
         return p.add("input", {{"type", "text"}, {"name", "b"}});
       },
       "Second"},
      {"hidden inputs are crossed",
       [](element_t& b) -> element_t& {
         auto& p = b.add("p");
         p.add_text("Code");
         // A hidden input does not stop the walk, so "Code" is reached.
         p.add("input", {{"type", "hidden"}, {"name", "h"}});
         return p.add("input", {{"type", "text"}, {"name", "b"}});
       },
       "Code"},
      {"trim set: asterisks, spaces, no-break space, ampersand; inner text stays",
       [](element_t& b) -> element_t& {
         auto& p = b.add("p");
         // The leading no-break space (UTF-8 C2 A0), asterisks, spaces, trailing ampersand, tab
         // and newline are stripped from both ends; the "&" inside the text stays.
         p.add_text("\xC2\xA0* E-mail & phone *&\t\n");
         return p.add("input", {{"type", "text"}, {"name", "u"}});
       },
       "E-mail & phone"},
      {"carriage return is not trimmed",
       [](element_t& b) -> element_t& {
         auto& p = b.add("p");
         p.add_text("Name\r");
         return p.add("input", {{"type", "text"}, {"name", "u"}});
       },
       "Name\r"},
      {"text pieces are joined with one space in reading order",
       [](element_t& b) -> element_t& {
         auto& p = b.add("p");
         // The backward walk meets "here" first, yet the pieces are trimmed and joined in document
         // order with single spaces.
         p.add("b").add_text("Your");
         p.add_text("  name ");
         p.add("i").add_text("here");
         return p.add("input", {{"type", "text"}, {"name", "u"}});
       },
       "Your name here"},
      {"a form boundary ends the walk",
       [](element_t& b) -> element_t& {
         // The text lies outside the form that holds the field, so it is never read.
         b.add_text("Outside");
         return b.add("form", {{"name", "f"}}).add("input", {{"type", "text"}, {"name", "u"}});
       },
       "<none>"},
      {"a div ends the walk once text was found",
       [](element_t& b) -> element_t& {
         // The walk climbs from the span to the nearer div, finds "Near", and stops at that div,
         // so the earlier div's text is not added.
         b.add("div").add_text("Far away");
         auto& d = b.add("div");
         d.add_text("Near");
         return d.add("span").add("input", {{"type", "text"}, {"name", "u"}});
       },
       "Near"},
  };
  // A fresh page per row keeps one row's tree out of the next row's walk.
  for (const auto& r : rows) {
    page_t page("https://site.test/");
    element_t& control = r.build(page.top().body());
    EXPECT_EQ(label_in(page, control), r.expected) << r.what;
  }
}

TEST_F(Label, LabelElements) {
  auto& form = page_.top().body().add("form", {{"name", "f"}});
  // The for value "USER" matches the field's id "user".
  form.add("label", {{"for", "USER"}}).add_text("User name");
  auto& user = form.add("input", {{"type", "text"}, {"id", "user"}, {"name", "login"}});
  // A label whose for value matches no control changes nothing.
  form.add("label", {{"for", "nobody"}}).add_text("Unrelated");
  // Both text pieces go into the b element; each is trimmed and they are joined as "Pass word".
  form.add("label", {{"for", "pw"}}).add("b").add_text(" Pass ").add_text("word ");
  auto& pw = form.add("input", {{"type", "password"}, {"id", "pw"}});
  // This label names the radio button's id, but the result comes from the text before the button.
  form.add("label", {{"for", "plan"}}).add_text("Plan label");
  auto& plan = form.add("div");
  plan.add_text("Plan:");
  auto& radio = plan.add("input", {{"type", "radio"}, {"id", "plan"}, {"name", "plan"}});
  // This label matches the field through its control attribute and the field's name, since the
  // field has no id.
  auto& xul = form.add("label", {{"control", "city"}, {"value", "City"}});
  (void)xul;
  auto& city = form.add("input", {{"type", "text"}, {"name", "city"}});

  EXPECT_EQ(label_of(user), "User name") << "the for attribute matches the id in another letter case";
  EXPECT_EQ(label_of(pw), "Pass word");
  EXPECT_EQ(label_of(radio), "Plan:") << "radio buttons never consult label elements";
  EXPECT_EQ(label_of(city), "City") << "a label's control attribute takes its value attribute";
}

TEST_F(Label, WithoutElementOrNamesOrDocument) {
  std::string text = "kept";
  // A null element returns E_POINTER before anything else is checked.
  EXPECT_EQ(ffcontrol::get_label(nullptr, kind_edit, u"a", u"", text), E_POINTER);
  auto& e = page_.top().body().add("input", {{"type", "text"}, {"name", "u"}});
  key_table_t table;
  ffcontrol c(table, e.as<nsIDOMNode>(), page_.document());
  // Mask 0 still captures these error lines, unlike the detail lines that need bit 0x80.
  capture_t trace(0);
  // An edit control with neither name nor id cannot be matched to a label element, so the call
  // fails, traces the reason and leaves text untouched.
  EXPECT_EQ(ffcontrol::get_label(c.element, kind_edit, u"", u"", text), E_FAIL);
  EXPECT_TRUE(trace.contains("m_esName and m_esId are empty")) << trace.dump();
  EXPECT_EQ(text, "kept");
  // Radio buttons do not look at label elements, so they need no name.
  EXPECT_EQ(ffcontrol::get_label(c.element, kind_radio, u"", u"", text), NS_OK);

  // Label elements are looked up in the owner document, so a failing GetOwnerDocument makes an
  // edit control's lookup fail.
  page_.inject({.call = "nsIDOMNode::GetOwnerDocument", .status = E_FAIL});
  EXPECT_EQ(ffcontrol::get_label(c.element, kind_edit, u"u", u"", text), E_FAIL);
  EXPECT_TRUE(trace.contains("cpdomdocument is null")) << trace.dump();
}

TEST_F(Label, DetailLinesNeedTheirBit) {
  auto& p = page_.top().body().add("p");
  p.add_text("Name");
  p.add("noscript").add_text("x");
  auto& e = p.add("input", {{"type", "text"}, {"name", "u"}});
  {
    // Bit 0x80 turns on the detail lines of the walk, including the status given to each node it
    // visits.
    capture_t trace(0x80);
    EXPECT_EQ(label_of(e), "Name");
    EXPECT_TRUE(trace.contains("Done with label = 'Name', ns = 0x0")) << trace.dump();
    EXPECT_TRUE(trace.contains("LabelStatus = donthandle, StopFindLabel = 0, Node = <noscript>")) << trace.dump();
    EXPECT_TRUE(trace.has('U', "    findlabel")) << "each level's scope is indented by three spaces\n" << trace.dump();
  }
  {
    // Without the bit the same lookup gives the same label and writes no detail lines.
    capture_t trace(0);
    EXPECT_EQ(label_of(e), "Name");
    EXPECT_FALSE(trace.contains("Done with label")) << trace.dump();
  }
}

TEST(LabelStatusNames, AllValues) {
  // Status values 0 to 4 map to these names.
  EXPECT_STREQ(label_status_name(0), "undefined");
  EXPECT_STREQ(label_status_name(1), "stop");
  EXPECT_STREQ(label_status_name(2), "handle");
  EXPECT_STREQ(label_status_name(3), "donthandle");
  EXPECT_STREQ(label_status_name(4), "oo");
  // The leading no-break space, &, *, space, tab, vertical tab and newline go, then the trailing "
  // *"; the carriage return stays, giving "x\r".
  EXPECT_EQ(trim_label_text(u"\u00A0&* \t\v\nx\r *"), u"x\r");
  // Text made only of trim characters trims to empty.
  EXPECT_EQ(trim_label_text(u"*&*"), u"");
}

TEST_F(Label, HostileNestingDepthEndsTheWalkWithATraceLine) {
  // 100,000 nested elements around the control, text at the very top.
  page_.top().body().add_text("Top caption");
  auto& e = fixture::nest(page_.top().body(), "span", 100000).add("input", {{"type", "text"}, {"name", "deep"}});
  capture_t trace(0);
  EXPECT_EQ(label_of(e), "<none>") << "the caption lies beyond the depth the walk accepts";
  // The trace is cut to its first 2000 characters to keep failure output short.
  EXPECT_TRUE(trace.contains("deeper than 200 levels")) << trace.dump().substr(0, 2000);

  // The same bound holds going down: a label element wrapping deep content.
  page_t down("https://site.test/");
  auto& label = down.top().body().add("label", {{"for", "x"}});
  // "buried" lies 100,000 levels down inside the label, past the bound, so it is dropped;
  // "Visible" is a direct child of the label and is kept.
  fixture::nest(label, "b", 100000).add_text("buried");
  label.add_text("Visible");
  auto& x = down.top().body().add("input", {{"type", "text"}, {"id", "x"}});
  key_table_t table;
  ffcontrol c(table, x.as<nsIDOMNode>(), down.document());
  std::string text;
  // Clearing keeps the first lookup's depth line from satisfying the second check.
  trace.clear();
  EXPECT_EQ(ffcontrol::get_label(c.element, c.type, c.name, c.id, text), NS_OK);
  EXPECT_TRUE(trace.contains("deeper than 200 levels"));
  EXPECT_EQ(text, "Visible") << "text before the bound stands";
}

// Every control of a long form stands beside the next one: each walk must start at its
// control and stop at the neighbouring input, not read the parent's whole child list.
TEST_F(Label, SiblingControlsCostAFewDomCallsEach) {
  // 2000 caption and field pairs are siblings under one form.
  constexpr int kInputs = 2000;
  auto& form = page_.top().body().add("form", {{"name", "f"}});
  for (int i = 0; i < kInputs; ++i) {
    form.add_text("Field " + std::to_string(i));
    form.add("input", {{"type", "text"}, {"name", "f" + std::to_string(i)}});
  }
  ffcontrols controls(page_.document());
  // Only the calls made by snapshot are counted.
  page_.reset_calls();
  auto records = controls.snapshot("");
  ASSERT_EQ(records.size(), std::size_t(kInputs));
  EXPECT_EQ(records[0].label, "Field 0");
  EXPECT_EQ(records[1234].label, "Field 1234");
  const std::uint64_t walk_calls = page_.calls("nsIDOMNodeList::Item") + page_.calls("nsIDOMNode::GetNodeType") +
                                   page_.calls("nsIDOMNode::GetPreviousSibling") +
                                   page_.calls("nsIDOMNode::GetNextSibling");
  // Eight walk calls per field keeps the cost linear; reading the form's whole child list for
  // every field would take millions of calls.
  EXPECT_LE(walk_calls, std::uint64_t(8 * kInputs)) << "label discovery reads more than the neighbours";
}

// The expected values take kMaxLabelLength as 256 UTF-16 units.
TEST_F(Label, LongCaptionsAreCutNearTheControl) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct row_t {
    const char* what;
    std::function<element_t&(element_t& body)> build;
    std::string expected;
  } rows[] = {
      {"one huge text before the field keeps its end",
       [&](element_t& b) -> element_t& {
         auto& p = b.add("p");
         // The backward walk keeps the end nearest the field: 256 of the z's.
         p.add_text(repeat("a", 100000) + repeat("z", 256));
         return p.add("input", {{"type", "text"}, {"name", "u"}});
       },
       repeat("z", 256)},
      {"many pieces before the field: the nearest ones, in reading order",
       [&](element_t& b) -> element_t& {
         auto& p = b.add("p");
         // The nearest piece is "b" (19999 is odd). 63 repeats of "a b " make 252 units, and "a b"
         // brings it to 255; one more space and piece would give 257, so collection stops.
         for (int i = 0; i < 20000; ++i) p.add("b").add_text(i % 2 ? "b" : "a");
         return p.add("input", {{"type", "text"}, {"name", "u"}});
       },
       repeat("a b ", 63) + "a b"},
      {"text after a check box keeps its start",
       [&](element_t& b) -> element_t& {
         auto& p = b.add("p");
         auto& box = p.add("input", {{"type", "checkbox"}, {"name", "r"}});
         // The forward walk keeps the start: the first 256 of the 300 y's.
         p.add_text(repeat("y", 300) + repeat("x", 100000));
         return box;
       },
       repeat("y", 256)},
      {"a cut never splits a surrogate pair",
       [&](element_t& b) -> element_t& {
         auto& p = b.add("p");
         // 200 emoji and "x" make 401 units. Keeping the end, "x" plus 127 emoji is 255 units; a
         // cut at 256 would split a pair, so one unit is given up.
         p.add_text(repeat(emoji, 200) + "x");
         return p.add("input", {{"type", "text"}, {"name", "u"}});
       },
       repeat(emoji, 127) + "x"},
      {"a label's value attribute is cut too",
       [&](element_t& b) -> element_t& {
         // A value attribute is cut to 256 units too, keeping its start.
         b.add("label", {{"control", "city"}, {"value", repeat("c", 5000)}});
         return b.add("input", {{"type", "text"}, {"name", "city"}});
       },
       repeat("c", 256)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    page_t page("https://site.test/");
    element_t& control = r.build(page.top().body());
    // Counting from here checks that reading stops once the label is full, rather than going on
    // through all 100,000 or 20,000 pieces.
    page.reset_calls();
    EXPECT_EQ(label_in(page, control), r.expected);
    EXPECT_LE(page.calls("nsIDOMNode::GetNodeValue"), 2u * kMaxLabelLength) << "the walk goes on past a full label";
  }
}

TEST(LabelText, BuildsInReadingOrderAndCuts) {
  // A backward builder puts each new piece before the earlier ones.
  label_text_t backward(label_direction_t::backward);
  EXPECT_TRUE(backward.empty());
  backward.add(u"near");
  // An empty piece is skipped and adds no extra space.
  backward.add(u"");
  backward.add(u"far");
  EXPECT_EQ(backward.text(), "far near");
  label_text_t forward(label_direction_t::forward);
  forward.add(u"first");
  forward.add(u"second");
  EXPECT_EQ(forward.text(), "first second");
  EXPECT_FALSE(forward.full());
  // After "first second" (12 units), this piece fills the text to kMaxLabelLength. The start is
  // kept, so the text becomes "first second " followed by x's; any later piece is ignored.
  forward.add(std::u16string(kMaxLabelLength, u'x'));
  EXPECT_TRUE(forward.full());
  forward.add(u"ignored");
  EXPECT_EQ(forward.text().size(), kMaxLabelLength);
  EXPECT_EQ(forward.text().substr(0, 13), "first second ");
}

}  // namespace

}  // namespace qvext::controls
