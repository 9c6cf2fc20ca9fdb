// The fill-in: which control gets which value, how the form is submitted, the
// password-change fill-in, and that credential values stay out of the trace and are wiped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "include_extension/controls/controls_fixture.h"
#include "include_extension/controls/FillIn.h"
#include "tracecore/test_sink.h"

namespace qvext::controls {

namespace {

using fixture::button_field;
using fixture::field;
using fixture::then;
using fixture::written;
using docmodel::element_t;
using docmodel::page_t;
using tracecore::testing::capture_t;
using texts_t = std::vector<std::string>;

// Builds a profile item. An index of -1 lets the item match a field with any accid, as
// `ProfileItemsByNameAndIndex` shows, and the value is held in a secret buffer.
fill_item_t item(std::string name, std::u16string_view value, std::int32_t index = -1) {
  return fill_item_t{std::move(name), index, platform::secret_u16_t(value)};
}

// Only a submit of 1 asks for the form to be sent; `NoSubmitUnlessTheProfileAsks` checks 0, 2 and
// -1.
fill_profile_t profile(std::int32_t submit, std::vector<fill_item_t> items) {
  fill_profile_t p;
  p.submit = submit;
  p.items = std::move(items);
  return p;
}

// Builds a manifest with a single form and makes that form current, which `send` requires.
manifests::manifest manifest_of(std::vector<manifests::field> fields) {
  manifests::manifest m;
  m.forms.emplace_back();
  m.forms[0].fields = std::move(fields);
  m.currentform = 0;
  return m;
}

// The Enter fallback used when no submit control qualifies. All three keyboard events are created
// before the password field is focused. Then keydown, keypress and keyup are sent, all bubbling
// and cancelable, with a view.
const texts_t kEnterOnPass = {"createEvent KeyboardEvent", "createEvent KeyboardEvent", "createEvent KeyboardEvent",
                              "focus #pass",
                              "dispatch keydown -> #pass key=13 char=0 bubbles=1 cancelable=1 view=1 mods=0000",
                              "dispatch keypress -> #pass key=13 char=0 bubbles=1 cancelable=1 view=1 mods=0000",
                              "dispatch keyup -> #pass key=13 char=0 bubbles=1 cancelable=1 view=1 mods=0000"};

// The two writes of the login form, each with its events.
const texts_t kLoginWrites = then({written("#user", "value #user = alice"), written("#pass", "value #pass = s3cret")});

class FillIn : public fixture::model_test_t {
 protected:
  // A login form with user and password fields; `extra` adds inputs after them.
  element_t& login_form(page_t& page) {
    // The form is named "login", which is the form part that the manifest fields below use in
    // their keys.
    auto& form = page.top().body().add("form", {{"name", "login"}});
    form.add("input", {{"type", "text"}, {"id", "user"}, {"name", "user"}});
    form.add("input", {{"type", "password"}, {"id", "pass"}, {"name", "pass"}});
    return form;
  }
  // The button field with an empty name gets no profile item; like other buttons, it is passed
  // over by the fill-in.
  static manifests::manifest login_manifest() {
    return manifest_of({field("login", "user", "user", "u"), field("login", "pass", "pass", "p", manifests::ft_edit, true),
                        button_field("login", "go", "")});
  }
  // Submits by default; the user field gets the item "u" and the password field gets "p".
  static fill_profile_t credentials(std::int32_t submit = 1) {
    std::vector<fill_item_t> items;
    items.push_back(item("u", u"alice"));
    items.push_back(item("p", u"s3cret"));
    return profile(submit, std::move(items));
  }
  // Runs the fill-in on the page and returns the actions after the two writes.
  texts_t submit_actions(page_t& page, nsresult expected = NS_OK) {
    // The collection is built first and the action log cleared afterwards, so the log holds only
    // what `send` did.
    ffcontrols c(page.document());
    page.clear_actions();
    EXPECT_EQ(ffcontrols::send(login_manifest(), c, credentials()), expected);
    texts_t all = page.action_texts();
    const std::size_t n = kLoginWrites.size();
    // The log should start with exactly the two writes and their events. If it is shorter, the
    // whole log is returned so the failure shows what happened.
    EXPECT_TRUE(all.size() >= n && texts_t(all.begin(), all.begin() + n) == kLoginWrites) << ::testing::PrintToString(all);
    return all.size() >= n ? texts_t(all.begin() + n, all.end()) : all;
  }
};

TEST_F(FillIn, WritesBothValuesThenClicksTheVisibleSubmit) {
  page_t page("https://site.test/");
  // With a visible submit control in the form, the fill-in focuses and clicks it, and no key
  // events are sent.
  login_form(page).add("input", {{"type", "submit"}, {"id", "go"}});
  EXPECT_EQ(submit_actions(page), (texts_t{"focus #go", "click #go"})) << "no key events with a submit control";
}

// A single plain button is a candidate, but a second button removes it. A submit or image input
// replaces a button, and later buttons do not replace it. The first submit is kept over a later
// image. Zero-sized submits, resets and hidden inputs are never candidates. Whenever no candidate
// is left, Enter is sent to the password field.
TEST_F(FillIn, SubmitCandidateRules) {
  struct row_t {
    const char* what;
    std::vector<std::pair<const char*, const char*>> inputs;  // type, id; "hidden-submit" is zero-sized
    texts_t after;
  } rows[] = {
      {"one plain button is clicked", {{"button", "b1"}}, {"focus #b1", "click #b1"}},
      {"two plain buttons leave no candidate", {{"button", "b1"}, {"button", "b2"}}, kEnterOnPass},
      {"three plain buttons leave none either", {{"button", "b1"}, {"button", "b2"}, {"button", "b3"}}, kEnterOnPass},
      {"a submit after two buttons is taken", {{"button", "b1"}, {"button", "b2"}, {"submit", "s"}}, {"focus #s", "click #s"}},
      {"a submit replaces a button", {{"button", "b1"}, {"submit", "s"}}, {"focus #s", "click #s"}},
      {"a button does not replace a submit", {{"submit", "s"}, {"button", "b1"}}, {"focus #s", "click #s"}},
      {"the first submit stays", {{"submit", "s"}, {"image", "i"}}, {"focus #s", "click #s"}},
      {"an image input submits", {{"image", "i"}}, {"focus #i", "click #i"}},
      {"a zero-sized submit is no candidate", {{"hidden-submit", "s"}}, kEnterOnPass},
      {"resets and hidden inputs are ignored", {{"reset", "r"}, {"hidden", "h"}}, kEnterOnPass},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    page_t page("https://site.test/");
    auto& form = login_form(page);
    for (const auto& [type, id] : r.inputs) {
      // "hidden-submit" is a test label only: the element is a real submit input given zero
      // offsets.
      bool zero = std::strcmp(type, "hidden-submit") == 0;
      auto& e = form.add("input", {{"type", zero ? "submit" : type}, {"id", id}});
      if (zero) e.set_offsets(0, 0, 0, 0);
    }
    EXPECT_EQ(submit_actions(page), r.after);
  }
}

// Only controls of the filled form count, so a submit in another form leaves no candidate.
TEST_F(FillIn, ASubmitOfAnotherFormIsNoCandidate) {
  page_t page("https://site.test/");
  login_form(page);
  page.top().body().add("form", {{"name", "other"}}).add("input", {{"type", "submit"}, {"id", "elsewhere"}});
  EXPECT_EQ(submit_actions(page), kEnterOnPass);
}

// Manifest fields with an empty form part match controls outside any form. A submit outside any
// form is never taken, so Enter is used.
TEST_F(FillIn, PasswordOutsideAnyFormGetsTheEnterKey) {
  page_t page("https://site.test/");
  auto& body = page.top().body();
  body.add("input", {{"type", "text"}, {"id", "user"}, {"name", "user"}});
  body.add("input", {{"type", "password"}, {"id", "pass"}, {"name", "pass"}});
  body.add("input", {{"type", "submit"}, {"id", "go"}});  // outside any form: never a candidate
  ffcontrols c(page.document());
  page.clear_actions();
  auto m = manifest_of({field("", "user", "user", "u"), field("", "pass", "pass", "p", manifests::ft_edit, true)});
  EXPECT_EQ(ffcontrols::send(m, c, credentials()), NS_OK);
  EXPECT_EQ(page.action_texts(), then({kLoginWrites, kEnterOnPass}));
}

// Enter goes to the last password filled, even when text fields were filled after it. Without a
// password it goes to the last text field filled.
TEST_F(FillIn, EnterTargetIsTheLastPasswordOrElseTheLastTextField) {
  page_t page("https://site.test/");
  auto& form = login_form(page);
  form.add("input", {{"type", "text"}, {"id", "extra"}, {"name", "extra"}});
  ffcontrols c(page.document());
  // Password first, then two text fields: the password keeps the Enter key.
  auto m = manifest_of({field("login", "pass", "pass", "p", manifests::ft_edit, true), field("login", "user", "user", "u"),
                        field("login", "extra", "extra", "u")});
  page.clear_actions();
  EXPECT_EQ(ffcontrols::send(m, c, credentials()), NS_OK);
  // Only the final action is compared, so the order of the writes does not matter here.
  EXPECT_EQ(page.action_texts().back(), kEnterOnPass.back());
  // Text fields only: the last one filled.
  auto text_only = manifest_of({field("login", "user", "user", "u"), field("login", "extra", "extra", "u")});
  page.clear_actions();
  EXPECT_EQ(ffcontrols::send(text_only, c, credentials()), NS_OK);
  EXPECT_EQ(page.action_texts().back(),
            "dispatch keyup -> #extra key=13 char=0 bubbles=1 cancelable=1 view=1 mods=0000");
}

TEST_F(FillIn, NoSubmitUnlessTheProfileAsks) {
  page_t page("https://site.test/");
  login_form(page).add("input", {{"type", "submit"}, {"id", "go"}});
  ffcontrols c(page.document());
  // For each submit value other than 1, the log holds only the two writes and their events.
  for (std::int32_t submit : {0, 2, -1}) {
    page.clear_actions();
    EXPECT_EQ(ffcontrols::send(login_manifest(), c, credentials(submit)), NS_OK);
    EXPECT_EQ(page.action_texts(), kLoginWrites);
  }
}

// The rows share one page and run in order, so each row starts with the selection the previous row
// left. Options are indexed "--"=0, France=1, Germany=2, and matching ignores case, so "GERMANY"
// selects index 2. Row 2 asks for "germany", which is already selected: the list is only focused,
// with no write and no events. "Italy" matches nothing and writes -1. Row 4's empty text also
// matches nothing, but -1 is already set, so the list is again only focused.
TEST_F(FillIn, CheckBoxesAndLists) {
  page_t page("https://site.test/");
  auto& form = page.top().body().add("form", {{"name", "f"}});
  form.add("input", {{"type", "checkbox"}, {"id", "c"}, {"name", "c"}, {"checked", ""}});
  auto& list = form.add("select", {{"id", "country"}, {"name", "country"}});
  list.add("option").add_text("--");
  list.add("option", {{"selected", ""}}).add_text("France");
  list.add("option").add_text("Germany");
  ffcontrols c(page.document());
  auto m = manifest_of({field("f", "c", "c", "check", manifests::ft_check), field("f", "country", "country", "land", manifests::ft_list)});
  struct row_t {
    const char* what;
    std::u16string check, land;
    texts_t actions;
  } rows[] = {
      {.what = "an option is found whatever its case", .check = u"1", .land = u"GERMANY",
       .actions = then({written("#c", "checked #c = 1"), written("#country", "selectedIndex #country = 2")})},
      {.what = "the option already selected is not set again, and hears no events", .check = u"0", .land = u"germany",
       .actions = then({written("#c", "checked #c = 0"), {"focus #country"}})},
      {.what = "only 1 checks; an absent option selects none", .check = u"yes", .land = u"Italy",
       .actions = then({written("#c", "checked #c = 0"), written("#country", "selectedIndex #country = -1")})},
      {.what = "no option matches, and none is selected already (row above)", .check = u"1", .land = u"",
       .actions = then({written("#c", "checked #c = 1"), {"focus #country"}})},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<fill_item_t> items;
    items.push_back(item("check", r.check));
    items.push_back(item("land", r.land));
    page.clear_actions();
    // A submit of 0 keeps click and key actions out of the compared log.
    EXPECT_EQ(ffcontrols::send(m, c, profile(0, std::move(items))), NS_OK);
    EXPECT_EQ(page.action_texts(), r.actions);
  }
}

// Only "1" checks the radio; "0" and any other text uncheck it. The radio is found by its id, so
// the other radio with the same name is never written.
TEST_F(FillIn, RadioButtonsAreCheckedForOneOnly) {
  page_t page("https://site.test/");
  auto& form = page.top().body().add("form", {{"name", "f"}});
  form.add("input", {{"type", "radio"}, {"id", "free"}, {"name", "plan"}, {"checked", ""}});
  form.add("input", {{"type", "radio"}, {"id", "pro"}, {"name", "plan"}});
  ffcontrols c(page.document());
  auto m = manifest_of({field("f", "pro", "plan", "plan", manifests::ft_radio)});
  struct row_t {
    const char* what;
    std::u16string value;
    texts_t actions;
  } rows[] = {
      {.what = "1 checks", .value = u"1", .actions = written("#pro", "checked #pro = 1")},
      {.what = "0 unchecks", .value = u"0", .actions = written("#pro", "checked #pro = 0")},
      {.what = "any other text unchecks", .value = u"on", .actions = written("#pro", "checked #pro = 0")},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<fill_item_t> items;
    items.push_back(item("plan", r.value));
    page.clear_actions();
    EXPECT_EQ(ffcontrols::send(m, c, profile(0, std::move(items))), NS_OK);
    EXPECT_EQ(page.action_texts(), r.actions);
  }
}

// Items are matched by exact name, so "U" never matches. Each field takes the first item, in list
// order, whose index is -1 or equals the field's accid. Field accid 5 takes "five". Field accid 6
// skips the index-5 item and takes "any", so "six" is never reached.
TEST_F(FillIn, ProfileItemsByNameAndIndex) {
  page_t page("https://site.test/");
  login_form(page);
  ffcontrols c(page.document());
  auto m = manifest_of({field("login", "user", "user", "u"), field("login", "pass", "pass", "u")});
  m.forms[0].fields[0].accid = 5;
  m.forms[0].fields[1].accid = 6;
  std::vector<fill_item_t> items;
  items.push_back(item("U", u"wrong case"));
  items.push_back(item("u", u"five", 5));
  items.push_back(item("u", u"any"));
  items.push_back(item("u", u"six", 6));  // after an item for any index: never reached
  page.clear_actions();
  EXPECT_EQ(ffcontrols::send(m, c, profile(0, std::move(items))), NS_OK);
  EXPECT_EQ(page.action_texts(), then({written("#user", "value #user = five"), written("#pass", "value #pass = any")}));
}

TEST_F(FillIn, FailuresEndThePassWithoutSubmitting) {
  page_t page("https://site.test/");
  login_form(page).add("input", {{"type", "submit"}, {"id", "go"}});
  ffcontrols c(page.document());
  capture_t trace(0);

  // The second field designates nothing: the first stays filled, nothing is submitted.
  auto unresolved = manifest_of({field("login", "user", "user", "u"), field("login", "nope", "nope", "p"),
                                 field("login", "pass", "pass", "p")});
  page.clear_actions();
  // The failed lookup ends the pass with E_FAIL. The trace names the field by its database name,
  // "p".
  EXPECT_EQ(ffcontrols::send(unresolved, c, credentials()), E_FAIL);
  EXPECT_EQ(page.action_texts(), written("#user", "value #user = alice"));
  EXPECT_TRUE(trace.contains("unresolved field p")) << trace.dump();

  // The last field has no profile item: filled up to there, no submit.
  std::vector<fill_item_t> only_user;
  only_user.push_back(item("u", u"alice"));
  page.clear_actions();
  // When the last field has no item, the pass fails after filling the user field, and nothing is
  // submitted.
  EXPECT_EQ(ffcontrols::send(login_manifest(), c, profile(1, std::move(only_user))), E_FAIL);
  EXPECT_EQ(page.action_texts(), written("#user", "value #user = alice"));

  // A middle field without an item is left empty; the pass goes on and submits.
  std::vector<fill_item_t> only_pass;
  only_pass.push_back(item("p", u"s3cret"));
  page.clear_actions();
  // A field without an item that is not the last is left unwritten, and the pass still succeeds
  // and submits.
  EXPECT_EQ(ffcontrols::send(login_manifest(), c, profile(1, std::move(only_pass))), NS_OK);
  EXPECT_EQ(page.action_texts(), then({written("#pass", "value #pass = s3cret"), {"focus #go", "click #go"}}));

  // A failing write of the last field: no events for it, no submit, its status comes back.
  page.inject({.call = "nsIDOMHTMLInputElement::SetValue", .status = E_UNEXPECTED, .nth = 2});
  page.clear_actions();
  EXPECT_EQ(ffcontrols::send(login_manifest(), c, credentials()), E_UNEXPECTED);
  // Only the focus is logged for the password field. Its failing write produces no value line and
  // no events, and the write's status is what `send` returns.
  EXPECT_EQ(page.action_texts(), then({written("#user", "value #user = alice"), {"focus #pass"}}));
  page.clear_faults();

  // No current form.
  auto none = login_manifest();
  none.currentform = -1;
  EXPECT_EQ(ffcontrols::send(none, c, credentials()), E_POINTER);
  // An index past the single form is refused the same way as -1.
  none.currentform = 3;
  EXPECT_EQ(ffcontrols::send(none, c, credentials()), E_POINTER);
  EXPECT_EQ(trace.count("no current form"), 2u);

  // A form of buttons only fills nothing and reports it.
  EXPECT_EQ(ffcontrols::send(manifest_of({button_field("login", "go", "")}), c, credentials()), E_FAIL);
}

// Fields the form does not use (training keeps a "remember me" box, a newsletter box or a
// sign-up form's fields beside the logon fields): without a profile item they are passed over
// as buttons are, so that the fields the profile does fill decide the status and the submit.
TEST_F(FillIn, UnusedFieldsWithoutAnItemNeitherFailNorHoldBackTheSubmit) {
  // Takes the field by value, so each call returns a changed copy and the shared fields stay as
  // they are.
  auto with_useit = [](manifests::field f, bool useit) {
    f.useit = useit;
    return f;
  };
  const manifests::field user = field("login", "user", "user", "u");
  const manifests::field pass = field("login", "pass", "pass", "p", manifests::ft_edit, true);
  const manifests::field remember = with_useit(field("login", "remember", "remember", "keep", manifests::ft_check), false);
  const manifests::field gone = with_useit(field("login", "gone", "gone", "gone"), false);
  const texts_t& writes = kLoginWrites;
  const texts_t submitted = then({writes, {"focus #go", "click #go"}});
  struct row_t {
    const char* what;
    std::vector<manifests::field> fields;
    bool box_item;  // the profile also has the item "keep" = "1"
    nsresult status;
    texts_t actions;
    bool unresolved;  // "unresolved field" is traced
  } rows[] = {
      {"an unused box after the password is passed over", {user, pass, remember}, false, NS_OK, submitted, false},
      {"an unused field that designates nothing is not looked up", {user, pass, gone}, false, NS_OK, submitted, false},
      {"an unused box before the logon fields is passed over", {remember, user, pass}, false, NS_OK, submitted, false},
      {"an unused box with an item is filled",
       {user, pass, remember}, true, NS_OK,
       then({writes, written("#remember", "checked #remember = 1"), {"focus #go", "click #go"}}), false},
      {"an unused field with an item that designates nothing stops the fill",
       {user, pass, with_useit(gone, false)}, true, E_FAIL, writes, true},
      {"a used box without an item still fails the fill", {user, pass, with_useit(remember, true)}, false, E_FAIL,
       writes, false},
      {"a used field that designates nothing still stops the fill", {user, pass, with_useit(gone, true)}, false, E_FAIL,
       writes, true},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    page_t page("https://site.test/");
    auto& form = login_form(page);
    form.add("input", {{"type", "checkbox"}, {"id", "remember"}, {"name", "remember"}});
    form.add("input", {{"type", "submit"}, {"id", "go"}});
    ffcontrols c(page.document());
    fill_profile_t p = credentials();
    // The extra "gone" item lets a field that designates nothing get an item, so it is looked up
    // and fails.
    if (r.box_item) {
      p.items.push_back(item("keep", u"1"));
      p.items.push_back(item("gone", u"x"));
    }
    capture_t trace(0);
    page.clear_actions();
    EXPECT_EQ(ffcontrols::send(manifest_of(r.fields), c, p), r.status);
    EXPECT_EQ(page.action_texts(), r.actions);
    // A lookup is traced only when the field is actually looked up: unused fields without an item
    // are never searched for.
    EXPECT_EQ(trace.contains("unresolved field"), r.unresolved) << trace.dump();
  }
}

// Key events are all created before any is sent, and they are sent one at a time until one fails;
// either kind of failure makes `send` return E_FAIL.
TEST_F(FillIn, EnterSequenceFailures) {
  page_t page("https://site.test/");
  login_form(page);
  ffcontrols c(page.document());
  capture_t trace(0);

  // The value events of the two writes make the first four events; the third key event fails.
  page.inject({.call = "nsIDOMDocumentEvent::CreateEvent", .status = E_FAIL, .nth = 7});
  page.clear_actions();
  EXPECT_EQ(ffcontrols::send(login_manifest(), c, credentials()), E_FAIL) << "no key stroke was delivered";
  for (const std::string& a : page.action_texts()) EXPECT_EQ(a.find("dispatch key"), std::string::npos) << a;
  page.clear_faults();

  // Four value events are dispatched first; the keypress fails.
  page.inject({.call = "nsIDOMEventTarget::DispatchEvent", .status = E_FAIL, .nth = 6});
  page.clear_actions();
  EXPECT_EQ(ffcontrols::send(login_manifest(), c, credentials()), E_FAIL);
  texts_t actions = page.action_texts();
  EXPECT_EQ(actions.back(), kEnterOnPass[4]) << "the dispatch stops at the first failure";
  page.clear_faults();

  page.answer_by_default(docmodel::kDefaultIfaces);
  // This fault is not limited to one node, and the trace reports that there is no document to
  // submit; `send` then returns `E_POINTER`.
  page.inject({.call = "nsIDOMNode::GetOwnerDocument", .status = E_FAIL});
  EXPECT_EQ(ffcontrols::send(login_manifest(), c, credentials()), E_POINTER);
  EXPECT_TRUE(trace.contains("no document to submit")) << trace.dump();
}

// After each write: input, then change, on the control, bubbling and not cancelable, before the
// submit. Events that cannot be made or sent are traced; the value stays written, the pass
// goes on and the page is still submitted.
TEST_F(FillIn, ValueEventsFollowEachWriteAndTheirFailuresAreTracedOnly) {
  page_t page("https://site.test/");
  auto& form = login_form(page);
  form.add("input", {{"type", "submit"}, {"id", "go"}});
  ffcontrols c(page.document());
  capture_t trace(0);

  page.clear_actions();
  EXPECT_EQ(ffcontrols::send(login_manifest(), c, credentials()), NS_OK);
  EXPECT_EQ(page.action_texts(), then({kLoginWrites, {"focus #go", "click #go"}}));
  // Every event dispatched in this run must be initialised, bubble and not be cancelable.
  for (const auto& a : page.actions()) {
    if (a.kind != docmodel::action_kind_t::dispatch_event) continue;
    EXPECT_TRUE(a.event.initialised && a.event.can_bubble && !a.event.cancelable) << a.text();
  }

  // The user element's serial is used below to limit a fault to that one node.
  const auto* user = page.by_id("user");
  ASSERT_NE(user, nullptr);
  struct row_t {
    const char* what;
    docmodel::fault_t fault;
    texts_t user_actions;
    const char* traced;
  } rows[] = {
      {"the input event cannot be made: no events for the user name",
       {.call = "nsIDOMDocumentEvent::CreateEvent", .status = E_FAIL, .nth = 1},
       {"focus #user", "value #user = alice"}, "CreateEvent"},
      {"the change event cannot be made",
       {.call = "nsIDOMDocumentEvent::CreateEvent", .status = E_FAIL, .nth = 2},
       {"focus #user", "value #user = alice", "createEvent HTMLEvents"}, "CreateEvent"},
      {"the input event cannot be initialised",
       {.call = "nsIDOMEvent::InitEvent", .status = E_FAIL, .nth = 1},
       {"focus #user", "value #user = alice", "createEvent HTMLEvents"}, "InitEvent"},
      {"the input dispatch fails: the change is not sent either",
       {.call = "nsIDOMEventTarget::DispatchEvent", .status = E_FAIL, .nth = 1},
       {"focus #user", "value #user = alice", "createEvent HTMLEvents", "createEvent HTMLEvents"}, "DispatchEvent"},
      {"the control's document cannot be had",
       {.call = "nsIDOMNode::GetOwnerDocument", .status = E_FAIL, .node = user->serial()},
       {"focus #user", "value #user = alice"}, "no document for the value events"},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    trace.clear();
    page.inject(r.fault);
    page.clear_actions();
    EXPECT_EQ(ffcontrols::send(login_manifest(), c, credentials()), NS_OK) << "the fill-in goes on";
    EXPECT_EQ(page.action_texts(), then({r.user_actions, written("#pass", "value #pass = s3cret"), {"focus #go", "click #go"}}));
    EXPECT_TRUE(trace.contains(r.traced)) << trace.dump();
    page.clear_faults();
  }
}

// The password fields are filled in document order. With three or more, the first gets "old" and
// every other one gets "new". With two, both get "new". A single field is refused with
// `E_UNEXPECTED`. The text field is never written, and nothing is submitted even though the
// profile's submit is 1.
TEST_F(FillIn, ChangePasswordFillsByPosition) {
  struct row_t {
    const char* what;
    int fields;
    nsresult status = NS_OK;
    texts_t values{};
  } rows[] = {
      {.what = "three fields: old, new, confirmation", .fields = 3,
       .values = {"value #p0 = old", "value #p1 = new", "value #p2 = new"}},
      {.what = "four fields: old, then new in all the others", .fields = 4,
       .values = {"value #p0 = old", "value #p1 = new", "value #p2 = new", "value #p3 = new"}},
      {.what = "two fields: new and confirmation", .fields = 2, .values = {"value #p0 = new", "value #p1 = new"}},
      {.what = "one field is refused", .fields = 1, .status = E_UNEXPECTED},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    page_t page("https://site.test/");
    auto& form = page.top().body().add("form", {{"name", "chpw"}});
    form.add("input", {{"type", "text"}, {"name", "user"}});
    for (int i = 0; i < r.fields; ++i)
      form.add("input", {{"type", "password"}, {"id", "p" + std::to_string(i)}});
    form.add("input", {{"type", "submit"}, {"id", "go"}});
    ffcontrols c(page.document());
    std::vector<fill_item_t> items;
    items.push_back(item("old", u"old"));
    items.push_back(item("new", u"new"));
    page.clear_actions();
    capture_t trace(0);
    EXPECT_EQ(ffcontrols::send_change_password(c, profile(1, std::move(items))), r.status);
    texts_t values;
    // Value writes are kept for comparison. Every other action must be a focus or a value event,
    // which rules out clicks and key strokes.
    for (const std::string& a : page.action_texts()) {
      if (a.rfind("value ", 0) == 0) {
        values.push_back(a);
      } else {
        const bool value_event = a == "createEvent HTMLEvents" || a.rfind("dispatch input -> ", 0) == 0 ||
                                 a.rfind("dispatch change -> ", 0) == 0;
        EXPECT_TRUE(a.rfind("focus ", 0) == 0 || value_event) << "nothing is submitted: " << a;
      }
    }
    EXPECT_EQ(values, r.values);
    // The missing-passwords trace line appears exactly in the rows whose status is a failure.
    EXPECT_EQ(r.status != NS_OK, trace.contains("less 2 password on the form")) << trace.dump();
  }
  // A profile with only one item is refused as a bad change-password profile, here on a page with
  // no fields at all.
  page_t page;
  ffcontrols c(page.document());
  std::vector<fill_item_t> one;
  one.push_back(item("old", u"x"));
  capture_t trace(0);
  EXPECT_EQ(ffcontrols::send_change_password(c, profile(1, std::move(one))), E_UNEXPECTED);
  EXPECT_TRUE(trace.contains("bad change password profile"));
}

TEST_F(FillIn, CredentialValuesNeverReachTheTrace) {
  // The secret contains a non-ASCII character, so both its UTF-16 form and its UTF-8 form are
  // checked.
  const std::u16string secret = u"Pw-7f3e9c2a-\u00E9";
  const std::string secret8 = platform::utf16_to_utf8(secret);
  page_t page("https://site.test/");
  auto& form = page.top().body().add("form", {{"name", "login"}});
  form.add("input", {{"type", "text"}, {"id", "user"}, {"name", "user"}});
  form.add("input", {{"type", "password"}, {"id", "pass"}, {"name", "pass"}});
  // Two plain buttons leave no submit candidate, so the Enter path runs and its detail line gets
  // traced.
  form.add("input", {{"type", "button"}, {"id", "b1"}});
  form.add("input", {{"type", "button"}, {"id", "b2"}});
  auto& list = form.add("select", {{"id", "l"}, {"name", "l"}});
  list.add("option").add_text("x");
  form.add("input", {{"type", "checkbox"}, {"id", "c"}, {"name", "c"}});

  // All mask bits are set, so every trace category is recorded.
  capture_t trace(0xFFFFFFFFu);
  {
    ffcontrols c(page.document());
    // The list and the checkbox are also given the password item, so the secret goes through their
    // write paths too. It matches no option and is not "1".
    auto m = manifest_of({field("login", "user", "user", "u"), field("login", "pass", "pass", "p", manifests::ft_edit, true),
                          field("login", "l", "l", "p", manifests::ft_list), field("login", "c", "c", "p", manifests::ft_check)});
    std::vector<fill_item_t> items;
    items.push_back(item("u", secret + u"-user"));
    items.push_back(item("p", secret));
    EXPECT_EQ(ffcontrols::send(m, c, profile(1, std::move(items))), NS_OK);
    // This form has only one password field, so the change-password fill-in is refused, after its
    // attempt has also had the chance to trace.
    EXPECT_EQ(ffcontrols::send_change_password(c, [&] {
      std::vector<fill_item_t> v;
      v.push_back(item("o", secret));
      v.push_back(item("n", secret));
      return profile(0, std::move(v));
    }()), E_UNEXPECTED);
  }
  {
    // The page now holds the values; collecting and labelling it traces every control.
    ffcontrols again(page.document());
    again.snapshot("https://site.test/");
    EXPECT_EQ(again.controls()[1].value, "") << "a collection keeps no copy of a password";
    platform::secret_u16_t held;
    ASSERT_EQ(again.controls()[1].read_password(held), NS_OK);
    EXPECT_EQ(held.view(), secret) << "the value is read back from the page where it is needed";
  }
  // These detail lines show that the trace was on throughout the fill-in, the Enter path, the kind
  // checks and the labelling.
  EXPECT_TRUE(trace.contains("Sent value for <psw>")) << "the detail lines were on";
  EXPECT_TRUE(trace.contains("done with enter"));
  EXPECT_TRUE(trace.contains("Check 'psw'"));
  EXPECT_TRUE(trace.contains("Done with label"));
  EXPECT_EQ(trace.count(secret8), 0u) << trace.dump();
  // Checking the ASCII prefix as well catches a trace that cuts off or re-encodes the non-ASCII
  // tail.
  EXPECT_EQ(trace.count("Pw-7f3e9c2a"), 0u);
}

}  // namespace

}  // namespace qvext::controls
