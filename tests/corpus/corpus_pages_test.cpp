// The page-control code on real pages saved from the web (logins, password changes, pages with
// many forms), one test case per page. The pages are read where they lie; without them every
// case is skipped. What each page should give is worked out from its markup (markup.h), apart
// from the code under test: the controls and their keys, the password fields, the fields that
// the page's own ground-truth markers name, the captions of label elements, and a fill-in of the
// first form that holds a password field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "include_extension/controls/controls_fixture.h"
#include "htmlimport/html_import.h"
#include "include_extension/controls/FillIn.h"
#include "markup.h"
#include "platform/utf.h"
#include "tracecore/test_sink.h"

using qvext::controls::ffcontrol;

using qvext::controls::control_record_t;
using qvext::controls::ffcontrols;
using qvext::controls::fill_item_t;
using qvext::controls::fill_profile_t;
using qvext::controls::kKeyVersion;
using qvext::controls::key_record_t;
using qvext::controls::kind_check;
using qvext::controls::kind_edit;
using qvext::controls::kind_listbx;
using qvext::controls::kind_name;
using qvext::controls::kind_psw;

namespace {

namespace fs = std::filesystem;
using platform::iequals_ascii;
using platform::utf16_to_utf8;
using corpus::attribute_or_empty;
using docmodel::action_kind_t;
using tracecore::testing::capture_t;

// kPassword and kPassword16 must hold the same text: the profile is built in UTF-16, while written
// values and trace lines are compared in UTF-8.
constexpr std::u16string_view kPassword16 = u"Corpus-Pw-7b1d";
constexpr std::string_view kPassword = "Corpus-Pw-7b1d";
constexpr std::u16string_view kUser16 = u"corpus.user";

// The QV_CORPUS_PAGES environment variable wins when it is set and non-empty; otherwise the
// build-time path of the same name is used.
fs::path corpus_dir() {
  if (const char* env = std::getenv("QV_CORPUS_PAGES"); env && *env) return env;
  return QV_CORPUS_PAGES;
}

// The pages' file names, sorted; one empty entry when there are none, so that the suite still
// has a case that reports the skip.
std::vector<std::string> corpus_pages() {
  std::vector<std::string> files;
  // The error_code overloads make a missing or unreadable directory yield no files instead of
  // throwing.
  std::error_code ec;
  if (fs::is_directory(corpus_dir(), ec)) {
    for (const auto& entry : fs::directory_iterator(corpus_dir(), ec))
      if (entry.is_regular_file() && entry.path().extension() == ".html") files.push_back(entry.path().filename().string());
  }
  // Sorting fixes the order of cases, which the directory iterator leaves unspecified.
  std::sort(files.begin(), files.end());
  if (files.empty()) files.emplace_back();
  return files;
}

// Test names may hold only letters, digits and underscores: "20-ulta-password-as-text.html" gives
// "20_ulta_password_as_text", and the empty entry gives "no_corpus".
std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
  if (info.param.empty()) return "no_corpus";
  std::string name = fs::path(info.param).stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The key's first component joins form, id and name with dots, so a dot inside a part is expected
// as an underscore: form "a.b" becomes "a_b".
std::string folded(std::string part) {
  std::replace(part.begin(), part.end(), '.', '_');
  return part;
}

// A page's ground truth: the data-fathom markers of the fields a person fills in.
struct marker_rule_t {
  std::string_view marker;
  std::int32_t kind;
};
// Any other data-fathom value, and elements without one, are ignored by check_ground_truth.
constexpr marker_rule_t kMarkerKinds[] = {
    {"username", kind_edit}, {"password", kind_psw}, {"new", kind_psw}, {"confirm", kind_psw}};

// Pages whose marked field is not the kind its role suggests, and why the markup makes it so.
struct marker_exception_t {
  // page is the file's stem, as kept in stem_.
  std::string_view page, marker;
  std::int32_t kind;
  std::string_view why;
};
// An entry replaces the rule's kind for that one page and marker only.
constexpr marker_exception_t kMarkerExceptions[] = {
    {"20-ulta-password-as-text", "password", kind_edit,
     "the password field is type=text until a script changes it, and scripts do not run here"},
    {"21-boostmobile-phone-pin-login", "password", kind_edit, "the PIN field is type=tel, which reads as text"},
};

// One case per corpus file: SetUp parses the markup and imports it into the document model, and
// the checks then map each collected control back to its markup node and compare.
class CorpusPage : public qvext::controls::fixture::model_test_t, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    // The empty parameter is the single case made when there is no corpus.
    if (GetParam().empty()) GTEST_SKIP() << "no corpus pages in " << corpus_dir();
    stem_ = fs::path(GetParam()).stem().string();
    std::ifstream in(corpus_dir() / GetParam(), std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << GetParam();
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string url = "https://corpus.test/" + GetParam();
    doc_ = htmlimport::parse_html(bytes, url);
    ASSERT_TRUE(doc_) << "libxml2 could not parse " << GetParam();
    // The import is kept in an optional because it can only be built once parsing has succeeded.
    imported_.emplace(htmlimport::import_page(*doc_, url));
  }
  void TearDown() override {
    // The notes gathered by the checks are printed as one line per page.
    if (!summary_.empty()) std::printf("[corpus] %s:%s\n", stem_.c_str(), summary_.c_str());
  }

  docmodel::page_t& page() { return imported_->page; }
  // The control's element is mapped to its model node and then to the markup node it was imported
  // from; the result is null when either step finds nothing.
  const xmlNode* markup(const ffcontrol& control) const {
    const docmodel::node_t* node = docmodel::node_of(control.element.get());
    auto it = imported_->markup_of.find(node ? node->as_element() : nullptr);
    return it == imported_->markup_of.end() ? nullptr : it->second;
  }
  // The same mapping, starting from the serial an action records.
  const xmlNode* markup_of_serial(std::uint32_t serial) {
    docmodel::node_t* node = page().node(serial);
    auto it = imported_->markup_of.find(node ? node->as_element() : nullptr);
    return it == imported_->markup_of.end() ? nullptr : it->second;
  }
  // at() throws for a markup node that has no imported element, so this is only called on nodes
  // known to have been imported.
  std::uint32_t serial_of(const xmlNode* markup) const { return imported_->element_of.at(markup)->serial(); }
  void note(const std::string& text) { summary_ += " " + text; }

  void check_collection_is_repeatable();
  void check_controls_follow_the_markup(const ffcontrols& controls);
  void check_ground_truth(const ffcontrols& controls);
  void check_label_elements();
  void check_fill_in();

  std::string stem_;
  // doc_ is declared before imported_, so it is destroyed after it; the import's maps hold
  // pointers into doc_'s nodes.
  htmlimport::html_doc_t doc_;
  std::optional<htmlimport::imported_page_t> imported_;
  std::string summary_;
};

// Two collections of the same unchanged document must agree control by control and in their key
// tables, and collecting must record no action on the page.
void CorpusPage::check_collection_is_repeatable() {
  SCOPED_TRACE("collection");
  ffcontrols first(page().document());
  ffcontrols second(page().document());
  ASSERT_EQ(first.count(), second.count());
  for (std::size_t i = 0; i < first.count(); ++i) {
    const ffcontrol& a = first.controls()[i];
    const ffcontrol& b = second.controls()[i];
    EXPECT_EQ(a.element.get(), b.element.get()) << "control " << i;
    EXPECT_EQ(a.type, b.type) << "control " << i;
    EXPECT_EQ(a.key, b.key) << "control " << i;
    EXPECT_EQ(a.form_name, b.form_name) << "control " << i;
    EXPECT_EQ(a.value, b.value) << "control " << i;
    EXPECT_EQ(a.options, b.options) << "control " << i;
  }
  EXPECT_EQ(first.key_table().texts(), second.key_table().texts());
  EXPECT_TRUE(page().actions().empty()) << "collecting changed the page";
}

void CorpusPage::check_controls_follow_the_markup(const ffcontrols& controls) {
  SCOPED_TRACE("controls");
  // Inputs first, then lists, each in document order.
  std::vector<const xmlNode*> expected;
  for (const char* tag : {"input", "select"})
    for (const xmlNode* n : corpus::elements_by_tag(*doc_, tag))
      if (corpus::expected_kind(*n) != 0) expected.push_back(n);

  // password_inputs counts every password input for the note; shown_password_inputs counts only
  // those expected as password controls, which is what the component must report.
  std::size_t password_inputs = 0, shown_password_inputs = 0;
  for (const xmlNode* n : corpus::elements_by_tag(*doc_, "input")) {
    if (!iequals_ascii(attribute_or_empty(*n, "type"), "password")) continue;
    ++password_inputs;
    if (corpus::expected_kind(*n) == kind_psw) ++shown_password_inputs;
  }
  EXPECT_EQ(controls.password_field_count(), shown_password_inputs);
  EXPECT_EQ(controls.has_password_field(), shown_password_inputs > 0);
  note(std::to_string(controls.count()) + " controls, " + std::to_string(controls.password_field_count()) + " of " +
       std::to_string(password_inputs) + " password inputs");

  // ASSERT, because the loop below indexes both lists in step.
  ASSERT_EQ(controls.count(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ffcontrol& c = controls.controls()[i];
    const xmlNode& n = *expected[i];
    SCOPED_TRACE("control " + std::to_string(i) + " (line " + std::to_string(xmlGetLineNo(&n)) + ")");
    EXPECT_EQ(markup(c), &n);
    EXPECT_EQ(c.type, corpus::expected_kind(n));
    std::string name = attribute_or_empty(n, "name"), id = attribute_or_empty(n, "id");
    std::string form = corpus::expected_form_name(corpus::ancestor(n, "form"));
    EXPECT_EQ(utf16_to_utf8(c.name), name);
    EXPECT_EQ(utf16_to_utf8(c.id), id);
    EXPECT_EQ(c.form_name, form);
    EXPECT_TRUE(c.frame_url.empty());

    // The key must decode to c1 = folded form, id and name joined by dots (form "login", no id,
    // name "user.email" gives "login..user_email"), c2 = the form name as it stands, and empty c3
    // and c4.
    key_record_t key = decode_key(c.key, &controls.key_table());
    EXPECT_EQ(key.version, kKeyVersion) << c.key;
    EXPECT_EQ(key.c1, folded(form) + "." + folded(id) + "." + folded(name)) << c.key;
    EXPECT_EQ(key.c2, form) << c.key;
    EXPECT_TRUE(key.c3.empty() && key.c4.empty()) << c.key;
  }
}

void CorpusPage::check_ground_truth(const ffcontrols& controls) {
  SCOPED_TRACE("ground truth");
  // Every recognised marker is counted, including those whose field is not collected.
  int marked = 0;
  std::vector<const xmlNode*> all;
  // Textareas and buttons are searched too, so a marker on one of them is still checked against
  // the collection.
  for (const char* tag : {"input", "select", "textarea", "button"})
    for (const xmlNode* n : corpus::elements_by_tag(*doc_, tag)) all.push_back(n);
  for (const xmlNode* n : all) {
    std::string marker = attribute_or_empty(*n, "data-fathom");
    const marker_rule_t* rule = nullptr;
    for (const auto& r : kMarkerKinds)
      if (marker == r.marker) rule = &r;
    if (!rule) continue;
    ++marked;
    std::int32_t kind = rule->kind;
    // An exception for this page and marker replaces the kind the rule expects.
    for (const auto& e : kMarkerExceptions)
      if (e.page == stem_ && e.marker == marker) kind = e.kind;
    SCOPED_TRACE("marker " + marker + " (line " + std::to_string(xmlGetLineNo(n)) + ")");
    auto found = std::find_if(controls.controls().begin(), controls.controls().end(),
                              [&](const ffcontrol& c) { return markup(c) == n; });
    if (corpus::expected_kind(*n) == 0) {
      // Hidden without layout, or without name and id: the rules drop it, whatever its role.
      EXPECT_EQ(found, controls.controls().end());
      note("marker '" + marker + "' not collected (hidden or unnamed)");
      continue;
    }
    // ASSERT ends the case, since found is dereferenced just below.
    ASSERT_NE(found, controls.controls().end()) << "the marked field was not collected";
    // Kinds are compared by name so that a failure prints readable kinds.
    EXPECT_EQ(kind_name(found->type), kind_name(kind));
  }
  if (marked) note(std::to_string(marked) + " markers");
}

void CorpusPage::check_label_elements() {
  SCOPED_TRACE("labels");
  ffcontrols controls(page().document());
  // The snapshot holds one record per control, in the same order, which the ASSERT and the
  // indexing below rely on.
  std::vector<control_record_t> records = controls.snapshot("");
  ASSERT_EQ(records.size(), controls.count());
  std::vector<const xmlNode*> labels = corpus::elements_by_tag(*doc_, "label");
  int checked = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ffcontrol& c = controls.controls()[i];
    // Label elements speak for text and password fields, lists and check boxes, never for radios.
    if (c.type != kind_psw && c.type != kind_edit && c.type != kind_listbx && c.type != kind_check) continue;
    std::string name = utf16_to_utf8(c.name), id = utf16_to_utf8(c.id);
    // The match is case-insensitive ASCII against the control's name or id; an empty target never
    // matches.
    auto names_it = [&](const std::string& target) {
      return !target.empty() && (iequals_ascii(target, name) || iequals_ascii(target, id));
    };
    // The first label element, in document order, that names the control and yields a caption;
    // none when a label on the way holds more than plain text (its caption is then not simply
    // its text).
    std::optional<std::string> expected;
    bool predictable = true;
    // A label with "for" that names the control gives its plain text, or makes the control
    // unpredictable when it holds more than text; a label without "for" whose "control" attribute
    // names it gives its "value"; an empty caption moves on to the next label.
    for (const xmlNode* label : labels) {
      std::string target = attribute_or_empty(*label, "for");
      std::string caption;
      if (!target.empty()) {
        if (!names_it(target)) continue;
        std::optional<std::string> text = corpus::plain_label_text(*label);
        if (!text) {
          predictable = false;
          break;
        }
        caption = *text;
      } else if (names_it(attribute_or_empty(*label, "control"))) {
        caption = attribute_or_empty(*label, "value");
      }
      if (!caption.empty()) {
        expected = caption;
        break;
      }
    }
    // Controls with no predictable caption are left unchecked.
    if (!predictable || !expected) continue;
    ++checked;
    EXPECT_EQ(records[i].label, *expected) << "control " << i << " " << name << "/" << id;
  }
  if (checked) note(std::to_string(checked) + " labels");
}

void CorpusPage::check_fill_in() {
  SCOPED_TRACE("fill-in");
  std::optional<std::string> outcome;
  {
    // The capture collects the traces written during the fill and the later collection, so the
    // password can be searched for in them.
    capture_t trace(0xFFFFFFFFu);
    ffcontrols controls(page().document());
    auto first_psw = std::find_if(controls.controls().begin(), controls.controls().end(),
                                  [](const ffcontrol& c) { return c.type == kind_psw; });
    // Pages without a password control return before anything is noted, so outcome is never read
    // while empty.
    if (first_psw == controls.controls().end()) return;
    // form is null when the password field lies outside any form; the searches below then compare
    // against null.
    const xmlNode* form = corpus::ancestor(*markup(*first_psw), "form");
    // The user name: the last text field of that form before the password field.
    const ffcontrol* user = nullptr;
    // Each match overwrites the previous one, so the last text field before the password wins.
    for (auto it = controls.controls().begin(); it != first_psw; ++it)
      if (it->type == kind_edit && corpus::ancestor(*markup(*it), "form") == form) user = &*it;

    // One form, selected as current; the field names "user" and "pass" tie the manifest's fields
    // to the profile items below.
    manifests::manifest manifest;
    manifest.forms.emplace_back();
    manifest.currentform = 0;
    if (user)
      manifest.forms[0].fields.push_back(
          qvext::controls::fixture::field(user->form_name, utf16_to_utf8(user->id), utf16_to_utf8(user->name), "user"));
    manifest.forms[0].fields.push_back(qvext::controls::fixture::field(first_psw->form_name, utf16_to_utf8(first_psw->id),
                                                            utf16_to_utf8(first_psw->name), "pass",
                                                            manifests::ft_edit, true));
    fill_profile_t profile;
    profile.submit = 1;
    profile.items.push_back(fill_item_t{"user", -1, platform::secret_u16_t(kUser16)});
    profile.items.push_back(fill_item_t{"pass", -1, platform::secret_u16_t(kPassword16)});

    // Earlier actions are cleared so that only the fill's own actions are examined.
    page().clear_actions();
    EXPECT_EQ(ffcontrols::send(manifest, controls, profile), NS_OK);

    // The writes: the password into a password field of that form, the user name into a text
    // field of it.
    const std::vector<docmodel::action_t>& actions = page().actions();
    // after_writes ends up just past the last value write, where the compared event sequence
    // begins.
    std::size_t after_writes = 0;
    const xmlNode* target = nullptr;
    int user_writes = 0;
    for (std::size_t i = 0; i < actions.size(); ++i) {
      if (actions[i].kind != action_kind_t::set_value) continue;
      after_writes = i + 1;
      const xmlNode* written = markup_of_serial(actions[i].serial);
      ASSERT_NE(written, nullptr);
      EXPECT_EQ(corpus::ancestor(*written, "form"), form) << "a value went outside the form";
      // Any written value that is not the password must be the user name.
      if (actions[i].value == kPassword) {
        EXPECT_EQ(target, nullptr) << "the password was written twice";
        EXPECT_EQ(corpus::expected_kind(*written), kind_psw);
        target = written;
      } else {
        EXPECT_EQ(actions[i].value, utf16_to_utf8(kUser16));
        EXPECT_EQ(corpus::expected_kind(*written), kind_edit);
        ++user_writes;
      }
    }
    ASSERT_NE(target, nullptr) << "the password was not written";
    // Exactly one user-name write when a user field was found, none otherwise.
    EXPECT_EQ(user_writes, user ? 1 : 0);

    // The submission: the form's submit input when one can be identified (submit and image
    // inputs win over a single plain button; two plain buttons cancel out), else the Enter key
    // on the password field.
    const xmlNode* candidate = nullptr;
    // Traced: button, button, submit gives the first button, then null (candidate_type stays
    // "button"), then the submit input; button, button alone leaves no candidate and falls back to
    // Enter.
    std::string candidate_type;
    if (form) {
      for (const xmlNode* n : corpus::elements_by_tag(*doc_, "input")) {
        // Inputs of another form, and those hidden without layout, are never candidates.
        if (corpus::ancestor(*n, "form") != form || corpus::hidden_without_layout(*n)) continue;
        std::string type = corpus::engine_input_type(*n);
        if (type == "submit" || type == "image") {
          if (!candidate || candidate_type == "button") candidate = n, candidate_type = type;
        } else if (type == "button") {
          if (candidate_type == "button") candidate = nullptr;
          else if (!candidate) candidate = n, candidate_type = type;
        }
      }
    }
    // Created events are recorded with serial 0 in the seen list below, so the expected list uses
    // 0 for them too.
    auto describe = [](action_kind_t kind, std::uint32_t serial) {
      return std::to_string(static_cast<int>(kind)) + "@" + std::to_string(serial);
    };
    // The password's input and change events come first, then the submit.
    std::vector<std::string> expected = {describe(action_kind_t::create_event, 0), describe(action_kind_t::create_event, 0),
                                         describe(action_kind_t::dispatch_event, serial_of(target)),
                                         describe(action_kind_t::dispatch_event, serial_of(target))};
    std::vector<std::string> seen;
    if (candidate) {
      expected.insert(expected.end(), {describe(action_kind_t::focus, serial_of(candidate)),
                                       describe(action_kind_t::click, serial_of(candidate))});
      outcome = "click " + candidate_type + " '" + attribute_or_empty(*candidate, "name") + "'";
    } else {
      // The Enter path creates three more events, focuses the password field and dispatches all
      // three there.
      std::uint32_t s = serial_of(target);
      expected.insert(expected.end(), {describe(action_kind_t::create_event, 0), describe(action_kind_t::create_event, 0),
                                       describe(action_kind_t::create_event, 0), describe(action_kind_t::focus, s),
                                       describe(action_kind_t::dispatch_event, s), describe(action_kind_t::dispatch_event, s),
                                       describe(action_kind_t::dispatch_event, s)});
      outcome = "enter";
    }
    // Only actions after the last value write are compared.
    for (std::size_t i = after_writes; i < actions.size(); ++i)
      seen.push_back(describe(actions[i].kind, actions[i].kind == action_kind_t::create_event ? 0 : actions[i].serial));
    // A failure prints every action text of the page.
    EXPECT_EQ(seen, expected) << ::testing::PrintToString(page().action_texts());

    // Collecting and labelling the filled page traces every control once more.
    ffcontrols again(page().document());
    again.snapshot("");
    // The password must be absent from both the trace texts and each line's function field.
    EXPECT_EQ(trace.count(kPassword), 0u) << "the password reached the trace";
    for (const auto& line : trace.lines()) EXPECT_EQ(line.function.find(kPassword), std::string::npos);
  }
  // outcome is set on both submission paths once the early return is past.
  note("fill: " + *outcome);
}

TEST_P(CorpusPage, PageControls) {
  // This collection serves the markup and ground-truth checks; the other checks build their own.
  ffcontrols controls(page().document());
  check_collection_is_repeatable();
  check_controls_follow_the_markup(controls);
  check_ground_truth(controls);
  check_label_elements();
  check_fill_in();
}

// The parameter list is built when the suite is registered, so a corpus added later needs a new
// run.
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusPage, ::testing::ValuesIn(corpus_pages()), case_name);

}  // namespace
