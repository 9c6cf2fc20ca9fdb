// Building one control from a page node: kinds, drops, names, form names, values, keys.
#include <gtest/gtest.h>

#include "include_extension/controls/controls_fixture.h"
#include "include_extension/controls/Control.h"
#include "include_extension/controls/Controls.h"
#include "qvfflab/page_json.h"
#include "tracecore/test_sink.h"

namespace qvext::controls {

using qvext::dom::dom_rect_t;

namespace {

using docmodel::element_t;
using docmodel::page_t;
using tracecore::testing::capture_t;

// Fixture for building one control at a time. Each test adds elements to `page_` and converts them
// with `build`. The keys are written through `table_`, so `decode_key` has to be given the same
// table to read them back. The `model_test_t` base then checks, when the fixture is destroyed,
// that every model reference the controls took was released.
class Control : public fixture::model_test_t {
 protected:
  // Hands the element to the control as an `nsIDOMNode`, together with the page's document and the
  // fixture's shared key table.
  ffcontrol build(element_t& e) { return ffcontrol(table_, e.as<nsIDOMNode>(), page_.document()); }
  page_t page_{"https://site.test/login"};
  // The key table every built control writes into; decoding with any other table would not find
  // the records.
  key_table_t table_;
};

// Each input type should map to one control kind. "PassWord" still gives `kind_psw`, so the type
// is compared without regard to case. A missing type counts as a text edit. Button-like, hidden
// and file inputs give `kind_unknown`.
TEST_F(Control, KindFollowsTheInputType) {
  struct row_t {
    const char* type;  // null: no type attribute
    std::int32_t kind;
  } rows[] = {
      {"text", kind_edit},     {"password", kind_psw}, {"PassWord", kind_psw}, {"checkbox", kind_check},
      {"radio", kind_radio},   {nullptr, kind_edit},   {"email", kind_edit},   {"hidden", kind_unknown},
      {"submit", kind_unknown}, {"button", kind_unknown}, {"image", kind_unknown}, {"file", kind_unknown},
      {"reset", kind_unknown},
  };
  // All rows add their inputs to this one form, named "f", so every row gets the same form part in
  // its key.
  auto& form = page_.top().body().add("form", {{"name", "f"}});
  for (const auto& r : rows) {
    auto& e = form.add("input", {{"name", "n"}});
    // Null rows leave the attribute off entirely, which tests the default kind rather than an
    // empty type.
    if (r.type) e.set("type", r.type);
    ffcontrol c = build(e);
    EXPECT_EQ(c.type, r.kind) << (r.type ? r.type : "(none)");
    // A control has a key exactly when its kind is known; a dropped control keeps an empty key.
    EXPECT_EQ(c.key.empty(), r.kind == kind_unknown) << (r.type ? r.type : "(none)");
  }
}

// A control is dropped when it has no name and no id, or when it is not visible. An id alone is
// enough to keep it.
TEST_F(Control, DroppedWithoutNameAndIdOrWhenInvisible) {
  auto& form = page_.top().body().add("form", {{"name", "f"}});
  auto& anonymous = form.add("input", {{"type", "text"}});
  auto& styled = form.add("input", {{"type", "text"}, {"name", "a"}, {"style", "display:none"}});
  // Zero offsets give the element no size. This is the second way of failing the visibility check,
  // next to the style.
  auto& zero = form.add("input", {{"type", "password"}, {"name", "b"}}).set_offsets(0, 0, 0, 0);
  auto& shown = form.add("input", {{"type", "text"}, {"id", "only-id"}});

  EXPECT_EQ(build(anonymous).type, kind_unknown);
  {
    // This capture has a nonzero mask, unlike the mask-0 capture below, so the visibility detail
    // line is recorded here.
    capture_t trace(0x100);
    EXPECT_EQ(build(styled).type, kind_unknown);
    // The style-hidden input fails the visibility check through its rectangle, and the kind check
    // then traces 'unknown'.
    EXPECT_TRUE(trace.contains("isVisible() failed as result of getRect()")) << trace.dump();
    EXPECT_TRUE(trace.contains("Check 'unknown'")) << trace.dump();
  }
  {
    capture_t trace(0);  // the detail lines need their category bit
    EXPECT_EQ(build(zero).type, kind_unknown);
    // With mask 0 the reason is not recorded, yet the control is still dropped.
    EXPECT_FALSE(trace.contains("isVisible() failed")) << trace.dump();
  }
  ffcontrol c = build(shown);
  EXPECT_EQ(c.type, kind_edit);
  EXPECT_EQ(c.id, u"only-id");
  EXPECT_TRUE(c.name.empty());
  // c1 joins form, id and name with dots; an empty name leaves a trailing dot, so "f" + "." +
  // "only-id" + "." + "" gives "f.only-id.".
  EXPECT_EQ(decode_key(c.key, &table_).c1, "f.only-id.");
}

// The form name is the name attribute, unless it is empty or shaped like a braced GUID in either
// letter case; then the id is used. An id that is empty or GUID-shaped is rejected too, and
// `kUnnamedFormMarker` is used. A GUID one digit short does not count as one and is kept as the
// name.
TEST_F(Control, FormNameRules) {
  const char* guid = "{3F2504E0-4F89-41D3-9A0C-0305E82C3301}";
  const char* lower_guid = "{3f2504e0-4f89-41d3-9a0c-0305e82c3301}";
  struct row_t {
    const char* name;  // null: attribute absent
    const char* id;
    std::string expected;
  } rows[] = {
      {"signin", "other", "signin"},
      {guid, "login", "login"},
      {lower_guid, "login", "login"},
      {"", "login", "login"},
      {nullptr, nullptr, std::string(kUnnamedFormMarker)},
      {nullptr, guid, std::string(kUnnamedFormMarker)},
      {guid, "", std::string(kUnnamedFormMarker)},
      {"{3F2504E0-4F89-41D3-9A0C-0305E82C330}", nullptr, "{3F2504E0-4F89-41D3-9A0C-0305E82C330}"},  // too short
  };
  for (const auto& r : rows) {
    // Each row gets a fresh form, so one row's attributes cannot leak into the next.
    auto& form = page_.top().body().add("form");
    if (r.name) form.set("name", r.name);
    if (r.id) form.set("id", r.id);
    auto& e = form.add("input", {{"type", "text"}, {"name", "user"}});
    ffcontrol c = build(e);
    EXPECT_EQ(c.form_name, r.expected) << (r.name ? r.name : "-") << " / " << (r.id ? r.id : "-");
    key_record_t k = decode_key(c.key, &table_);
    // The chosen form name is stored in c2 as well as in `form_name`.
    EXPECT_EQ(k.c2, r.expected);
    // The form's input has no id, so c1 has an empty middle part: "login" + "." + "" + "." +
    // "user" gives "login..user".
    EXPECT_EQ(k.c1, r.expected + "..user");
  }
}

// An input outside any form gets an empty form name, not the unnamed marker, and the trace shows
// its markup under "UNNAMED form".
TEST_F(Control, OutsideAnyFormTheFormNameIsEmptyAndTraced) {
  auto& e = page_.top().body().add("input", {{"type", "text"}, {"name", "q"}, {"id", "search"}});
  capture_t trace(0);
  ffcontrol c = build(e);
  EXPECT_EQ(c.type, kind_edit);
  EXPECT_EQ(c.form_name, "");
  // The empty form part still takes its separator: "" + "." + "search" + "." + "q" gives
  // ".search.q".
  EXPECT_EQ(decode_key(c.key, &table_).c1, ".search.q");
  EXPECT_TRUE(trace.contains_matching(R"(UNNAMED form <input [^>]*name="q")")) << trace.dump();
}

// Dots inside a part become underscores in c1, so the only dots left in c1 are the two separators.
// c2 and `form_name` keep the text as written.
TEST_F(Control, DotsAreFoldedInC1ButKeptInTheFormName) {
  auto& e = page_.top().body().add("form", {{"name", "a.b"}}).add("input", {{"type", "text"}, {"id", "x"}, {"name", "c.d"}});
  ffcontrol c = build(e);
  key_record_t k = decode_key(c.key, &table_);
  EXPECT_EQ(k.c1, "a_b.x.c_d");
  EXPECT_EQ(k.c2, "a.b");
  EXPECT_EQ(c.form_name, "a.b");
  // A kept control records when it was built; -1 would mean it has no build time.
  EXPECT_NE(c.created, -1) << "a kept control carries its build time";
}

// A text value comes back as the same UTF-8 bytes. Checkboxes and radios read "1" or "0" from
// their checked state, and a `checked` attribute with an empty value still counts as checked.
TEST_F(Control, ValuesOfEachKind) {
  auto& form = page_.top().body().add("form", {{"id", "f"}});
  auto& text = form.add("input", {{"type", "text"}, {"name", "t"}, {"value", "J\xC3\xBCrgen"}});
  auto& on = form.add("input", {{"type", "checkbox"}, {"name", "c1"}, {"checked", ""}});
  auto& off = form.add("input", {{"type", "checkbox"}, {"name", "c2"}});
  auto& radio = form.add("input", {{"type", "radio"}, {"name", "r"}, {"checked", "checked"}});
  EXPECT_EQ(build(text).value, "J\xC3\xBCrgen");
  EXPECT_EQ(build(on).value, "1");
  EXPECT_EQ(build(off).value, "0");
  EXPECT_EQ(build(radio).value, "1");

  // This fault applies to the controls built after it, so the checked box built again now reads as
  // unchecked.
  page_.inject({.call = "nsIDOMHTMLInputElement::GetChecked", .status = E_FAIL});
  EXPECT_EQ(build(on).value, "0") << "a failing read counts as unchecked";
}

// A password field's text is read only where something needs it: neither the collection nor
// the training snapshot keeps a copy, and the lab shows only its length.
TEST_F(Control, PasswordTextIsNotCopiedByTheCollection) {
  auto& form = page_.top().body().add("form", {{"id", "f"}});
  // The text before the password input becomes that control's label in the snapshot record.
  form.add_text("Password:");
  form.add("input", {{"type", "password"}, {"name", "p"}, {"value", "s3cr3t"}});
  auto& user = form.add("input", {{"type", "text"}, {"name", "u"}, {"value", "ann"}});
  // Resetting the call counter leaves only the collection's own reads in the count below.
  page_.reset_calls();
  ffcontrols controls(page_.document());
  const auto records = controls.snapshot("");
  ASSERT_EQ(controls.count(), 2u);
  const ffcontrol& pw = controls.controls()[0];
  // Exactly one `GetValue` is made, and it is for the text field; the password's value is not read
  // while collecting.
  EXPECT_EQ(page_.calls("nsIDOMHTMLInputElement::GetValue"), 1u) << "only the text field's value is read";
  EXPECT_EQ(pw.value, "");
  EXPECT_EQ(records[0].value, "");
  EXPECT_EQ(records[0].label, "Password:");
  EXPECT_EQ(controls.controls()[1].value, "ann");

  // `read_password` reads the current value from the page into a secret buffer, and only when it
  // is called.
  platform::secret_u16_t text;
  ASSERT_EQ(pw.read_password(text), NS_OK);
  EXPECT_EQ(text.view(), u"s3cr3t");
  EXPECT_EQ(build(user).read_password(text), NS_ERROR_FAILURE) << "only a password field answers";

  // The lab JSON gives only the length of the page value, which here is six characters, never the
  // text itself.
  EXPECT_EQ(qvfflab::control_json(pw, controls.key_table(), 0)["value"], "(password, 6 characters)");
  page_.inject({.call = "nsIDOMHTMLInputElement::GetValue", .status = E_FAIL});
  // When the read fails, the lab JSON says the value is unreadable instead of giving a length.
  EXPECT_EQ(qvfflab::control_json(pw, controls.key_table(), 0)["value"], "(password, unreadable)");
}

// A single-selection list keeps the texts of the options that have text, and takes the selected
// option's text as its value. A multiple list keeps neither options nor value. A list with no
// options is still a listbox control.
TEST_F(Control, SingleSelectionListKeepsOptionTextsAndSelection) {
  auto& form = page_.top().body().add("form", {{"name", "f"}});
  auto& list = form.add("select", {{"name", "country"}});
  list.add("option").add_text("--");
  list.add("option");  // no text: left out of the options
  list.add("option", {{"selected", ""}}).add_text("Germany");
  list.add("option").add_text("France");
  ffcontrol c = build(list);
  EXPECT_EQ(c.type, kind_listbx);
  EXPECT_EQ(c.options, (std::vector<std::string>{"--", "Germany", "France"}));
  // The value is the selected option's text, not its index.
  EXPECT_EQ(c.value, "Germany");
  EXPECT_EQ(c.name, u"country");

  auto& multi = form.add("select", {{"name", "langs"}, {"multiple", ""}});
  multi.add("option", {{"selected", ""}}).add_text("English");
  ffcontrol m = build(multi);
  EXPECT_EQ(m.type, kind_listbx);
  EXPECT_TRUE(m.options.empty());
  EXPECT_TRUE(m.value.empty());

  auto& empty = form.add("select", {{"id", "nothing"}});
  EXPECT_EQ(build(empty).type, kind_listbx) << "a list without options is still a control";
}

// A XUL text box takes its id from the box itself and never reads a name, so its key is ".tb.".
// The element it stores is the anonymous input inside the box.
TEST_F(Control, XulTextBoxUsesItsAnonymousInputAndItsOwnId) {
  auto& box = page_.top().body().add_xul("textbox", {{"id", "tb"}});
  ffcontrol c = build(box);
  ASSERT_EQ(c.type, kind_edit);
  EXPECT_EQ(c.id, u"tb");
  EXPECT_TRUE(c.name.empty()) << "names are not read for a text box with an id";
  EXPECT_EQ(decode_key(c.key, &table_).c1, ".tb.");
  // Both sides are queried to `nsISupports`, because under the XPCOM identity rule only that
  // pointer can be compared to tell whether two pointers are the same object.
  nsCOMPtr<nsISupports> inner = do_QueryInterface(box.anonymous_input()->as<nsIDOMNode>());
  nsCOMPtr<nsISupports> held = do_QueryInterface(c.element);
  EXPECT_EQ(inner, held) << "values go to the anonymous input";

  page_t xbl_less;
  // On this second page the top answers 0. The same text box markup then gives `kind_unknown`.
  xbl_less.top().answer(0);
  auto& other = xbl_less.top().body().add_xul("textbox", {{"id", "tb"}});
  // This control is built directly, because `build()` always uses `page_` and its document.
  EXPECT_EQ(ffcontrol(table_, other.as<nsIDOMNode>(), xbl_less.document()).type, kind_unknown);
}

// A non-control element and a null node both give `kind_unknown`. So does an input whose `GetType`
// fails. The trace then records the failing expression, the injected E_FAIL value and a source
// location.
TEST_F(Control, NonControlsAndFailuresGiveKindZero) {
  auto& div = page_.top().body().add("div", {{"id", "d"}});
  EXPECT_EQ(build(div).type, kind_unknown);
  EXPECT_EQ(ffcontrol(table_, nullptr, page_.document()).type, kind_unknown);

  auto& e = page_.top().body().add("input", {{"type", "text"}, {"name", "u"}});
  page_.inject({.call = "nsIDOMHTMLInputElement::GetType", .status = E_FAIL});
  capture_t trace(0);
  EXPECT_EQ(build(e).type, kind_unknown);
  EXPECT_TRUE(trace.contains_matching(R"(NSOK\(input->GetType\(typeText\)\) = 0x80004005 \[\d+ : include_extension/Controls)"))
      << trace.dump();
}

TEST_F(Control, VisibilityAndRectangle) {
  // Each coordinate is scaled by 1.5 and then truncated. 10→15 and 20→30; 110.9×1.5=166.35 gives
  // 166 and 40.5×1.5=60.75 gives 60, which shows truncation rather than rounding.
  auto& e = page_.top().body().add("input", {{"type", "text"}, {"name", "u"}}).set_rect(10.0f, 20.0f, 110.9f, 40.5f);
  page_.top().set_scale(1.5f);
  ffcontrol c = build(e);
  ASSERT_EQ(c.type, kind_edit);
  EXPECT_TRUE(c.isVisible());
  dom_rect_t r;
  EXPECT_EQ(c.getRect(r), NS_OK);
  EXPECT_EQ(r, (dom_rect_t{15, 30, 166, 60}));
  // A default-constructed control holds no element. It reports itself not visible, and `getRect`
  // returns `E_POINTER`.
  ffcontrol none;
  EXPECT_FALSE(none.isVisible());
  EXPECT_EQ(none.getRect(r), E_POINTER);
}

// Only the braced, hyphen-separated hexadecimal form is accepted. It is rejected without the
// braces, with a non-hex digit, with a wrong separator, and when empty.
TEST(ControlGuid, RegistryFormOnly) {
  EXPECT_TRUE(ffcontrol::is_registry_guid(u"{3F2504E0-4F89-41D3-9A0C-0305E82C3301}"));
  EXPECT_FALSE(ffcontrol::is_registry_guid(u"3F2504E0-4F89-41D3-9A0C-0305E82C3301"));
  EXPECT_FALSE(ffcontrol::is_registry_guid(u"{3F2504E0-4F89-41D3-9A0C-0305E82C330G}"));
  EXPECT_FALSE(ffcontrol::is_registry_guid(u"{3F2504E0+4F89-41D3-9A0C-0305E82C3301}"));
  EXPECT_FALSE(ffcontrol::is_registry_guid(u""));
}

}  // namespace

}  // namespace qvext::controls
