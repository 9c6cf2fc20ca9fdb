// Every captured fixture page: the collected controls against the page's golden JSON, and a
// fill-in of every login fixture checked through the document model's action log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "include_extension/controls/controls_fixture.h"
#include "docmodel/snapshot.h"
#include "include_extension/controls/FillIn.h"
#include "manifest/reader.h"
#include "qvfflab/page_json.h"

namespace qvext::controls {

namespace {

using nlohmann::ordered_json;

// Root of the captured fixtures: snapshots are read from "pages", golden JSON from "controls", and
// manifests from "controls/manifests", each file named after the page.
const std::filesystem::path kFixtures = QV_FIXTURES_DIR;

// Each name is the stem of both a page snapshot and its golden JSON; test_name turns it into a
// gtest name, e.g. "table-login" becomes "table_login".
const char* const kPages[] = {"table-login",      "iframe-login",    "nested-frames",
                              "search-and-login", "change-password", "mixed-controls"};

// Parameterised by one page name from kPages; the model_test_t base is shared with LoginFixture.
class FixturePage : public fixture::model_test_t, public ::testing::WithParamInterface<const char*> {};

// Loads the page snapshot, collects its controls, renders them with qvfflab::controls_json and
// compares the result with the golden file, key order included because both sides are
// ordered_json.
TEST_P(FixturePage, ControlsEqualTheGoldenJson) {
  docmodel::page_t page = docmodel::load_snapshot(kFixtures / "pages" / (std::string(GetParam()) + ".xml"));
  std::ifstream in(kFixtures / "controls" / (std::string(GetParam()) + ".json"));
  // Stops the test before ordered_json::parse, which would otherwise throw on an unreadable stream
  // with a less useful message.
  ASSERT_TRUE(in) << "golden file missing";
  ordered_json golden = ordered_json::parse(in);
  ffcontrols controls(page.document());
  controls.snapshot("");
  ordered_json actual = qvfflab::controls_json(controls);
  // On mismatch the whole actual JSON is printed with two-space indentation, so the difference can
  // be read against the golden file.
  EXPECT_EQ(actual, golden) << actual.dump(2);
  // Keeps a page that yields no controls from passing just because its golden file is empty as
  // well.
  EXPECT_GT(controls.count(), 0u);
}

// gtest names allow only letters, digits and underscores, so every '-' becomes '_'. The parameter
// is taken by value, so the caller's text is left alone.
std::string test_name(std::string page) {
  for (char& c : page)
    if (c == '-') c = '_';
  return page;
}

INSTANTIATE_TEST_SUITE_P(Pages, FixturePage, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<const char*>& i) { return test_name(i.param); });

// The profile that every LoginFixture case sends: "user" gets "alice" and "pwd" gets "s3cret".
// submit is set, and every expected log in LoginFixture ends with a submitting click or Enter.
fill_profile_t login_profile() {
  fill_profile_t p;
  p.submit = 1;
  p.items.push_back(fill_item_t{"user", -1, platform::secret_u16_t(u"alice")});
  p.items.push_back(fill_item_t{"pwd", -1, platform::secret_u16_t(u"s3cret")});
  return p;
}

// One action: what, on which element (a locator, or the element's type when it has neither
// id nor name), with which value.
std::string describe(const docmodel::page_t& page, const docmodel::action_t& a) {
  // A target containing '@' is replaced by "input[type=...]", read from the node found by the
  // action's serial. A missing node or a non-element gives "?"; every other target is printed as
  // logged.
  std::string target = a.target;
  if (target.find('@') != std::string::npos) {
    docmodel::node_t* n = page.node(a.serial);
    target = n && n->as_element() ? "input[type=" + n->as_element()->attr("type") + "]" : "?";
  }
  switch (a.kind) {
    case docmodel::action_kind_t::focus: return "focus " + target;
    case docmodel::action_kind_t::set_value: return "value " + target + " = " + a.value;
    case docmodel::action_kind_t::click: return "click " + target;
    case docmodel::action_kind_t::create_event: return "createEvent " + a.name;
    case docmodel::action_kind_t::dispatch_event:
      // Key events print their key code, e.g. "keydown -> #pw key=13"; the input and change events
      // that follow a write print key=0.
      return a.name + " -> " + target + " key=" + std::to_string(a.event.key_code);
    // Any other kind falls back to the action's own text, so an unexpected action still appears in
    // the compared list.
    default: return a.text();
  }
}

struct login_case_t {
  const char* page;
  std::vector<std::string> actions;
  std::string document_suffix;  // the document every action happened in
};

// Without this, gtest would print the whole struct as raw bytes in failure messages; the page name
// is enough to tell the cases apart.
void PrintTo(const login_case_t& c, std::ostream* os) { *os << c.page; }

class LoginFixture : public fixture::model_test_t, public ::testing::WithParamInterface<login_case_t> {};

// Loads the page and its manifest, matches the manifest's first form against the collected
// controls, then sends the login profile and compares the logged actions, in order, with the
// expected list.
TEST_P(LoginFixture, FillInWritesAndSubmits) {
  const login_case_t& c = GetParam();
  docmodel::page_t page = docmodel::load_snapshot(kFixtures / "pages" / (std::string(c.page) + ".xml"));
  manifests::manifest m;
  ASSERT_TRUE(manifests::loadM_properly(kFixtures / "controls" / "manifests" / (std::string(c.page) + ".xml"), m));
  // Selects the same form, index 0, that the match below uses.
  m.currentform = 0;
  ffcontrols controls(page.document());
  // A form may have no key table; form_match is then given nullptr instead of a table.
  const std::optional<key_table_t> table = form_key_table(m.forms[0]);
  ASSERT_TRUE(controls.form_match(m.forms[0], table ? &*table : nullptr));
  // Clears what was logged while loading and matching, so only the actions of send are compared.
  page.clear_actions();
  EXPECT_EQ(ffcontrols::send(m, controls, login_profile()), NS_OK);
  std::vector<std::string> actual;
  for (const docmodel::action_t& a : page.actions()) {
    actual.push_back(describe(page, a));
    // An ends-with test on the action's document. The size comparison runs first so that the
    // unsigned subtraction cannot wrap around when the document name is shorter than the suffix.
    EXPECT_TRUE(a.document.size() >= c.document_suffix.size() &&
                a.document.compare(a.document.size() - c.document_suffix.size(), std::string::npos, c.document_suffix) == 0)
        << a.document;
  }
  EXPECT_EQ(actual, c.actions);
}

// Each write is followed by its input and change events, made in the control's own document.
std::vector<std::string> kWrites(const char* user, const char* pass) {
  std::vector<std::string> out;
  for (auto [id, value] : {std::pair{user, "alice"}, std::pair{pass, "s3cret"}}) {
    // Expected writes address controls by id, e.g. "#username"; describe prints the logged locator
    // as it is.
    const std::string target = std::string("#") + id;
    out.insert(out.end(), {"focus " + target, "value " + target + " = " + value, "createEvent HTMLEvents",
                           "createEvent HTMLEvents", "input -> " + target + " key=0", "change -> " + target + " key=0"});
  }
  return out;
}

// Takes the left side by value and appends to that copy, so the expressions below can chain
// kWrites results with literal vectors.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LoginFixture,
    ::testing::Values(
        // A visible submit input in the form: it is clicked.
        login_case_t{"table-login", kWrites("username", "password") + std::vector<std::string>{"focus #go", "click #go"},
                     "table-login.html"},
        // The login form in an inline frame submits with a <button>, which is no input: Enter.
        login_case_t{"iframe-login",
                     kWrites("email", "pw") + std::vector<std::string>{"createEvent KeyboardEvent", "createEvent KeyboardEvent",
                                                                       "createEvent KeyboardEvent", "focus #pw",
                                                                       "keydown -> #pw key=13", "keypress -> #pw key=13",
                                                                       "keyup -> #pw key=13"},
                     "iframe-login-inner.html"},
        // A frame of a frameset; the submit input has neither id nor name.
        login_case_t{"nested-frames",
                     kWrites("account", "pin") +
                         std::vector<std::string>{"focus input[type=submit]", "click input[type=submit]"},
                     "frames-main.html"},
        // An image input submits the login form, not the search form's submit.
        login_case_t{"search-and-login",
                     kWrites("nick", "pass") + std::vector<std::string>{"focus input[type=image]", "click input[type=image]"},
                     "search-and-login.html"}),
    [](const ::testing::TestParamInfo<login_case_t>& i) { return test_name(i.param.page); });

// Uses no manifest: both items go to send_change_password. The single "new" value must be written
// to both #new1 and #new2, after "old-pw" in #old; no submit is set in this profile.
TEST(ChangePasswordFixture, OldNewAndConfirmation) {
  docmodel::page_t page = docmodel::load_snapshot(kFixtures / "pages" / "change-password.xml");
  ffcontrols controls(page.document());
  fill_profile_t p;
  p.items.push_back(fill_item_t{"old", -1, platform::secret_u16_t(u"old-pw")});
  p.items.push_back(fill_item_t{"new", -1, platform::secret_u16_t(u"new-pw")});
  // Clears the log so that the comparison starts at the first write.
  page.clear_actions();
  EXPECT_EQ(ffcontrols::send_change_password(controls, p), NS_OK);
  EXPECT_EQ(page.action_texts(), fixture::then({fixture::written("#old", "value #old = old-pw"),
                                                fixture::written("#new1", "value #new1 = new-pw"),
                                                fixture::written("#new2", "value #new2 = new-pw")}));
}

// Matching must refuse a manifest form whose fields name nothing on the page, and also a form
// taken from another page's manifest, even when that form's own key table is supplied.
TEST(FixtureManifests, FormsThatDoNotFitThePageDoNotMatch) {
  docmodel::page_t page = docmodel::load_snapshot(kFixtures / "pages" / "nested-frames.xml");
  manifests::manifest m;
  ASSERT_TRUE(manifests::loadM_properly(kFixtures / "controls" / "manifests" / "nested-frames.xml", m));
  ffcontrols controls(page.document());
  // Checks the size first so that indexing forms[1] below is valid.
  ASSERT_EQ(m.forms.size(), 2u);
  EXPECT_TRUE(controls.form_match(m.forms[0], nullptr)) << "the PIN field names form and id only";
  EXPECT_FALSE(controls.form_match(m.forms[1], nullptr)) << "the old PIN field designates nothing";
  // A manifest of another page never matches this one.
  manifests::manifest other;
  ASSERT_TRUE(manifests::loadM_properly(kFixtures / "controls" / "manifests" / "table-login.xml", other));
  const std::optional<key_table_t> table = form_key_table(other.forms[0]);
  // The table must exist before it is dereferenced, so that the negative result below comes from
  // matching and not from a missing table.
  ASSERT_TRUE(table.has_value());
  EXPECT_FALSE(controls.form_match(other.forms[0], &*table));
}

}  // namespace

}  // namespace qvext::controls
