// Recognition of document-model pages against manifests handed in directly: candidates and
// their records, the winners, the early ends, the control summary, the ownership rules,
// the manifest to fill, the feedback decision and the domain shown.
#include <gtest/gtest.h>

#include "include_extension/controls/Controls.h"
#include "include_extension/recognition/address_match.h"
#include "recognition_fixture.h"
#include "tracecore/test_sink.h"

namespace qvext::recognition {
namespace {

using fixture::login_form;
using fixture::login_page;
using fixture::manifest_of;
using tracecore::testing::capture_t;

// The page address of most cases, and the exact address their manifests check.
constexpr char kUrl[] = "https://www.example.com/login";

// The fixture keeps the activated document and the filled state so the checks can read both after
// recognize returns.
class Recognition : public controls::fixture::model_test_t {
 protected:
  // Recognizes the page with the harness's manifests; the state is the one the recognition
  // filled (the cache holds its own copy).
  bool recognize(const docmodel::page_t& page) {
    // doc_ stays set so the cache can be asked about the same document after recognition.
    doc_ = h_.activate(page);
    return h_.recognizer().recognize_page(doc_, state_);
  }
  // The recognized forms as "manifest file:form number".
  std::vector<std::string> winners() const {
    // Each winner as file name and fcontext.name, the form number, not its position in forms.
    std::vector<std::string> out;
    for (const candidate_t& c : state_.recognized)
      out.push_back(state_.manifest_of(c).filename + ":" + std::to_string(state_.form_of(c).fcontext.name));
    return out;
  }

  fixture::harness_t h_;
  nsCOMPtr<nsIDOMDocument> doc_;
  page_state_t state_;
};

// One exact-address form: cf_content and cf_most_fields, field_score 2 for its user and password
// fields, so the word is 0x2000+0x1000+0x0600+0x48 = 0x3648; as the only winner its form becomes
// current, and the cache gets an equal copy.
TEST_F(Recognition, RecognizesTheFormWrittenForThePageAndStoresTheState) {
  docmodel::page_t page = login_page(kUrl);
  h_.manifests.push_back(manifest_of({login_form(kUrl)}, "example.xml"));
  capture_t trace;
  EXPECT_TRUE(recognize(page));
  EXPECT_EQ(winners(), (std::vector<std::string>{"example.xml:0"}));
  ASSERT_EQ(state_.candidates.size(), 1u);
  const candidate_t& c = state_.candidates[0];
  EXPECT_EQ(c.url_match, match_exact);
  EXPECT_EQ(c.flags, cf_content | cf_most_fields);
  EXPECT_EQ(c.field_score, 2);
  EXPECT_EQ(c.sequence, kFirstSequence);
  EXPECT_EQ(option_word(c), 0x3648);
  EXPECT_EQ(state_.manifest_of(c).currentform, 0) << "the one winner's form is the current form";
  EXPECT_EQ(state_.state_flags, 1);
  EXPECT_EQ(state_.summary.flags, sf_password | sf_password_too | sf_filled);
  EXPECT_EQ(state_.summary.passwords, 1u);
  EXPECT_EQ(state_.summary.controls, 2u) << "the user and password controls";
  EXPECT_TRUE(trace.contains("Recognized 1 form(s)")) << trace.dump();
  EXPECT_TRUE(trace.contains("docid = 0x")) << trace.dump();

  // The cached copy's candidates and winners compare equal to the state the call filled.
  page_state_t cached;
  ASSERT_TRUE(h_.cache().cached_state(doc_, cached, false));
  EXPECT_EQ(cached.recognized, state_.recognized);
  EXPECT_EQ(cached.candidates, state_.candidates);
}

// Recognition asks the page what collecting its controls asks and no more: the labels that
// training reads are found when the user trains, not at every activation.
TEST_F(Recognition, FindsNoLabelsAndKeepsNoRecords) {
  // A second form adds a labelled PIN field, a paragraph of text and a checkbox, nodes a label
  // search would walk through.
  docmodel::page_t page = login_page(kUrl);
  auto& form = page.top().body().add("form", {{"name", "more"}});
  form.add("label", {{"for", "pin"}}).add_text("PIN");
  form.add("input", {{"type", "text"}, {"id", "pin"}});
  form.add("p").add_text("Remember me");
  form.add("input", {{"type", "checkbox"}, {"name", "keep"}});
  h_.manifests.push_back(manifest_of({login_form(kUrl)}, "example.xml"));
  // The node calls a label search would make; their counts are the measure.
  const char* const kLabelCalls[] = {"nsIDOMNode::GetPreviousSibling", "nsIDOMNode::GetNextSibling",
                                     "nsIDOMNode::GetNodeValue", "nsIDOMNode::GetFirstChild",
                                     "nsIDOMNode::GetLastChild", "nsIDOMNode::GetParentNode"};
  page.reset_calls();
  // Counters are cleared, then collecting controls alone sets the baseline: four controls, the
  // user and password fields plus the PIN field and the checkbox.
  controls::ffcontrols alone(page.document());
  ASSERT_EQ(alone.count(), 4u);
  std::vector<std::uint64_t> collection;
  for (const char* call : kLabelCalls) collection.push_back(page.calls(call));
  // Cleared again so recognition's calls are counted on their own; each count must equal the
  // baseline.
  page.reset_calls();
  EXPECT_TRUE(recognize(page));
  for (std::size_t i = 0; i < std::size(kLabelCalls); ++i)
    EXPECT_EQ(page.calls(kLabelCalls[i]), collection[i]) << kLabelCalls[i];
  EXPECT_EQ(state_.summary.controls, 4u);
}

// Sequences run on across manifests: a.xml's two forms take the first two, b.xml's form the third;
// b.xml checks another domain, so its candidate gets match_different and no cf_content.
TEST_F(Recognition, CandidatesAreNumberedAcrossManifests) {
  docmodel::page_t page = login_page(kUrl);
  h_.manifests.push_back(manifest_of({login_form(kUrl), login_form("https://www.example.com/other", "B", 1)}, "a.xml"));
  h_.manifests.push_back(manifest_of({login_form("https://www.example.org/login")}, "b.xml"));
  recognize(page);
  ASSERT_EQ(state_.candidates.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(state_.candidates[i].sequence, kFirstSequence + i);
  }
  EXPECT_EQ(state_.candidates[2].manifest, 1u);
  EXPECT_EQ(state_.candidates[2].url_match, match_different);
  EXPECT_EQ(state_.candidates[2].flags & cf_content, 0) << "a form whose address does not match is not matched";
}

// For this https page an http form for the same path and an upper-case host with a query both rate
// host and path, 0x3644; a.xml's other form matches on domain only, 0x3641. All forms with the top
// word win, ranked by name.
TEST_F(Recognition, FormsOfEqualWordAreAllRecognizedALowerOneIsNot) {
  docmodel::page_t page = login_page(kUrl);
  h_.manifests.push_back(manifest_of({login_form("http://www.example.com/login", "Work"),
                                      login_form("https://www.example.com/other", "Other", 1)},
                                     "a.xml"));
  h_.manifests.push_back(manifest_of({login_form("https://WWW.example.com/login?x", "Home")}, "b.xml"));
  capture_t trace;
  EXPECT_TRUE(recognize(page));
  // Both host-and-path forms carry 0x3644; the domain-only form 0x3641 ranks below them.
  EXPECT_EQ(winners(), (std::vector<std::string>{"b.xml:0", "a.xml:0"})) << "ranked by name: Home before Work";
  EXPECT_EQ(state_.manifests[0].currentform, -1) << "with several winners no form is made current";
  EXPECT_TRUE(trace.contains("Recognized 2 form(s)"));
  // The trace pads the name to fifteen characters, prints the word in hex, then option_text of it.
  EXPECT_TRUE(trace.contains("Name '           Home' form[0] score[3644]: zekmani|automa|urlSDU|content|moreflds"))
      << trace.dump();
  EXPECT_TRUE(trace.contains("Name '          Other' form[1] score[3641]: zekmani|automa|urlD|content|moreflds"));
}

// An empty murl turns the address check off in login_form, so url_match is match_unchecked and the
// fields alone decide.
TEST_F(Recognition, AFormWithoutAddressCheckIsMatchedByItsFieldsAlone) {
  docmodel::page_t page = login_page(kUrl);
  h_.manifests.push_back(manifest_of({login_form("")}, "a.xml"));
  EXPECT_TRUE(recognize(page));
  const candidate_t& c = state_.recognized.at(0);
  EXPECT_EQ(c.url_match, match_unchecked);
  EXPECT_EQ(option_word(c), 0x2600) << "no address bit, and no moreflds without a matching address";
}

// The page has a second password field the form does not describe, so the form loses;
// recognize_page returns false but still caches the state.
TEST_F(Recognition, APageWithTwoPasswordsDoesNotTakeAOnePasswordForm) {
  docmodel::page_t page = login_page(kUrl, 2);
  h_.manifests.push_back(manifest_of({login_form(kUrl)}, "a.xml"));
  capture_t trace;
  EXPECT_FALSE(recognize(page));
  EXPECT_TRUE(state_.recognized.empty());
  EXPECT_EQ(state_.summary.passwords, 2u);
  EXPECT_TRUE(trace.contains("Not recognized"));
  page_state_t cached;
  EXPECT_TRUE(h_.cache().cached_state(doc_, cached, false)) << "the page state is stored all the same";
}

// Each case stops before recognition proper: no manifests, a page without controls, no address, an
// about: address with a site in its fragment, an https address with an empty host; none inserts
// into the cache.
TEST_F(Recognition, EarlyEndsStoreNothing) {
  struct end_case_t {
    const char* what;
    bool with_manifest;
    bool with_controls;
    const char* url;
    std::vector<const char*> lines;
  };
  const end_case_t kCases[] = {
      {.what = "no lookup entry", .with_manifest = false, .with_controls = true, .url = kUrl,
       .lines = {"nothing to load", "nothing loaded"}},
      {.what = "no controls", .with_manifest = true, .with_controls = false, .url = kUrl,
       .lines = {"no controls on this page"}},
      {.what = "no address", .with_manifest = true, .with_controls = true, .url = "", .lines = {"url is empty"}},
      {.what = "a blank window named after the site", .with_manifest = true, .with_controls = true,
       .url = "about:blank#://www.example.com/login",
       .lines = {"no manifests: a 'about' address belongs to no site, only http and https addresses do"}},
      {.what = "a web address without a host", .with_manifest = true, .with_controls = true,
       .url = "https:///www.example.com/login", .lines = {"no manifests: a 'https' address belongs to no site"}},
  };
  for (const end_case_t& c : kCases) {
    SCOPED_TRACE(c.what);
    fixture::harness_t h;
    if (c.with_manifest) h.manifests.push_back(manifest_of({login_form(kUrl)}, "a.xml"));
    // A bare docmodel::page_t has no form, hence no controls.
    docmodel::page_t page = c.with_controls ? login_page(c.url) : docmodel::page_t(c.url);
    nsCOMPtr<nsIDOMDocument> doc = h.activate(page);
    page_state_t state;
    capture_t trace;
    EXPECT_FALSE(h.recognizer().recognize_page(doc, state));
    for (const char* line : c.lines) {
      EXPECT_TRUE(trace.contains(line)) << line << "\n" << trace.dump();
    }
    EXPECT_EQ(h.cache().size(), 0u);
    EXPECT_FALSE(trace.contains("fInsert = 1"));
  }
}

// With a null document recognize_page returns false and update_page_state a verdict with no state;
// each traces the startup line once, hence 2.
TEST_F(Recognition, NoDocument) {
  capture_t trace;
  EXPECT_FALSE(h_.recognizer().recognize_page(nullptr, state_));
  const page_verdict_t none = h_.recognizer().update_page_state(nullptr);
  EXPECT_EQ(none.recognized, 0u);
  EXPECT_FALSE(none.has_state);
  EXPECT_EQ(trace.count("null entry[startup] document."), 2u);
}

// Credentials stay with the site that owns them.
TEST_F(Recognition, FormsOfAnotherOwnerOrForHttpsAreNotRecognized) {
  struct owner_case_t {
    const char* what;
    const char* page;
    const char* murl;
    bool recognized;
    const char* line = nullptr;
  };
  // From the rows: the page's domain must be the form's (bank.co.uk, not evil.co.uk;
  // alice.github.io, not mallory.github.io), another host of one owner is accepted, an https form
  // refuses an http page while an http form accepts an https page, and a form that checks no
  // address is refused under a shared suffix unless it names its owner.
  const owner_case_t kCases[] = {
      {.what = "another owner under a two-label suffix", .page = "https://www.evil.co.uk/login",
       .murl = "https://www.bank.co.uk/login", .recognized = false,
       .line = "  URL REFUSED: the page's domain 'evil.co.uk' is not the form's 'bank.co.uk'"},
      {.what = "another user's pages on a hosting suffix", .page = "https://mallory.github.io/login",
       .murl = "https://alice.github.io/login", .recognized = false,
       .line = "  URL REFUSED: the page's domain 'mallory.github.io' is not the form's 'alice.github.io'"},
      {.what = "a wildcard pattern of another owner", .page = "https://www.evil.co.uk/login",
       .murl = "[m0]:2:2:https^2dot;//*.bank.co.uk/*", .recognized = false, .line = "  URL REFUSED: "},
      {.what = "the same owner on another host", .page = "https://login.bank.co.uk/x",
       .murl = "https://www.bank.co.uk/login", .recognized = true},
      {.what = "an https form on a page served over http", .page = "http://www.example.com/login", .murl = kUrl,
       .recognized = false, .line = "  URL REFUSED: the form is for https, the page came over http"},
      {.what = "an http form on a page served over https", .page = kUrl, .murl = "http://www.example.com/login",
       .recognized = true},
      {.what = "a form that checks no address, under a suffix other owners share", .page = "https://www.evil.co.uk/login",
       .murl = "", .recognized = false, .line = "  URL REFUSED: the form checks no address and names none on 'evil.co.uk'"},
      {.what = "a form that checks no address but names its owner", .page = "https://login.bank.co.uk/x",
       .murl = "[m0]:1:1:https^2dot;//www.bank.co.uk/", .recognized = true},
  };
  for (const owner_case_t& c : kCases) {
    SCOPED_TRACE(c.what);
    fixture::harness_t h;
    // One manifest with one form, in a fresh harness per case.
    h.manifests.push_back(manifest_of({login_form(c.murl)}, "bank.xml"));
    docmodel::page_t page = login_page(c.page);
    nsCOMPtr<nsIDOMDocument> doc = h.activate(page);
    page_state_t state;
    capture_t trace;
    EXPECT_EQ(h.recognizer().recognize_page(doc, state), c.recognized);
    if (c.line) {
      EXPECT_TRUE(trace.contains(c.line)) << trace.dump();
    }
    if (!c.recognized) {
      // A refused form is still recorded as a candidate, but without cf_content, so it never
      // reaches field matching.
      EXPECT_EQ(state.candidates.at(0).flags & cf_content, 0) << "not even a candidate for form matching";
    }
  }
}

// update_page_state erases the document's entry before recognizing, so when a later run ends early
// the earlier result cannot linger in the cache.
TEST_F(Recognition, UpdateErasesTheOldEntryBeforeRecognizingAnew) {
  docmodel::page_t page = login_page(kUrl);
  h_.manifests.push_back(manifest_of({login_form(kUrl)}, "a.xml"));
  doc_ = h_.activate(page);
  const page_verdict_t first = h_.recognizer().update_page_state(doc_);
  EXPECT_EQ(first.recognized, 1u);
  EXPECT_TRUE(first.has_state);
  EXPECT_TRUE(h_.cache().page_is_trained(doc_));
  // The site's manifests are gone now: the update ends early and the old state must not stay.
  h_.manifests.clear();
  capture_t trace;
  // With no manifests loaded this run ends early and stores nothing.
  const page_verdict_t early = h_.recognizer().update_page_state(doc_);
  EXPECT_EQ(early.recognized, 0u);
  EXPECT_FALSE(early.has_state) << "an early end stores nothing";
  EXPECT_TRUE(trace.contains("docid = 0x")) << trace.dump();
  // fRet = 1 on the erase shows an entry from the first update was there to remove.
  EXPECT_TRUE(trace.contains_matching("docid = 0x[0-9A-F]+, fRet = 1")) << "the erase found the old entry";
  EXPECT_EQ(h_.cache().size(), 0u);
  EXPECT_FALSE(h_.cache().page_is_trained(doc_));
}

// recognized_manifest returns a copy of the manifest to fill: one winner is taken directly, with
// several the chooser picks a position in recognized, and a cancel or a position past the end
// gives nothing.
TEST_F(Recognition, TheManifestToFill) {
  docmodel::page_t page = login_page(kUrl);
  h_.manifests.push_back(manifest_of({login_form(kUrl, "A")}, "a.xml"));
  h_.manifests.push_back(manifest_of({login_form("https://x.test/", "X"), login_form(kUrl, "B", 1)}, "b.xml"));

  EXPECT_FALSE(h_.recognizer().recognized_manifest(page_state_t{}).has_value()) << "nothing recognized";

  recognize(page);
  // Both forms check kUrl exactly and so carry the same word; they rank by name, A before B.
  ASSERT_EQ(winners(), (std::vector<std::string>{"a.xml:0", "b.xml:1"}));
  struct choice_case_t {
    const char* what;
    std::optional<std::size_t> pick;
    const char* filename;  // null: none
    std::int32_t currentform = -1;
  };
  const choice_case_t kCases[] = {
      {.what = "the user cancels", .pick = std::nullopt, .filename = nullptr},
      {.what = "the second form", .pick = 1, .filename = "b.xml", .currentform = 1},
      {.what = "the first form", .pick = 0, .filename = "a.xml", .currentform = 0},
      {.what = "a pick outside the list", .pick = 2, .filename = nullptr},
  };
  for (const choice_case_t& c : kCases) {
    SCOPED_TRACE(c.what);
    // The one chooser is reused, so offered is rewritten by each call that asks it.
    h_.chooser->pick = c.pick;
    std::optional<manifests::manifest> m = h_.recognizer().recognized_manifest(state_);
    EXPECT_EQ(h_.chooser->offered, 2u);
    ASSERT_EQ(m.has_value(), c.filename != nullptr);
    if (!m) continue;
    EXPECT_EQ(m->filename, c.filename);
    EXPECT_EQ(m->currentform, c.currentform);
    // In the returned copy every field's accid is set to its fieldid.
    for (const manifests::form& f : m->forms)
      for (const manifests::field& fl : f.fields) {
        EXPECT_EQ(fl.accid, fl.fieldid);
      }
  }
  EXPECT_EQ(state_.manifests[1].currentform, -1) << "the page state's manifest is not changed";
  // The state's fields keep accid -1; only the returned copy is prepared.
  EXPECT_EQ(state_.manifests[1].forms[1].fields[0].accid, -1);

  // One winner: its manifest, without asking.
  fixture::harness_t single;
  // Only form 1 matches, so there is one winner: its form number becomes currentform and the
  // chooser is never asked, leaving offered at 0.
  single.manifests.push_back(manifest_of({login_form("https://x.test/"), login_form(kUrl, "B", 1)}, "one.xml"));
  nsCOMPtr<nsIDOMDocument> doc = single.activate(page);
  page_state_t state;
  ASSERT_TRUE(single.recognizer().recognize_page(doc, state));
  std::optional<manifests::manifest> m = single.recognizer().recognized_manifest(state);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->currentform, 1);
  EXPECT_EQ(m->forms[1].fields[1].accid, 1);
  EXPECT_EQ(single.chooser->offered, 0u);
}

// From the rows: a recognized page shows in mode 0 even with prompts off; a negative
// show_training_prompt turns prompts off, while 0, a positive number or a non-number leave them
// on; a listed address or no password hides it; two passwords beside a site manifest that does not
// match give mode 2; two passwords with no manifest, or only another owner's under a shared
// suffix, give mode 1.
TEST_F(Recognition, FeedbackDecision) {
  struct decision_case_t {
    const char* what;
    const char* url = kUrl;
    int passwords = 1;
    bool trained = false;        // a manifest for the page
    bool other_site = false;     // a manifest of the site that the page does not match
    const char* other_url = "https://www.example.com/other";  // its address
    const char16_t* prompt = nullptr;  // "show_training_prompt"
    bool listed = false;         // on the don't-prompt list
    bool show;
    int mode;
  };
  const decision_case_t kCases[] = {
      {.what = "a trained page shows in mode 0", .trained = true, .prompt = u"-1", .show = true, .mode = 0},
      {.what = "training prompts off", .prompt = u"-1", .show = false, .mode = 0},
      {.what = "a logon page to train", .show = true, .mode = 1},
      {.what = "a setting of 0 counts as on", .prompt = u"0", .show = true, .mode = 1},
      {.what = "a setting that is no number counts as on", .prompt = u"yes", .show = true, .mode = 1},
      {.what = "a positive setting is on", .prompt = u"1", .show = true, .mode = 1},
      {.what = "on the don't-prompt list", .listed = true, .show = false, .mode = 0},
      {.what = "no password control", .passwords = 0, .show = false, .mode = 0},
      {.what = "a password-change screen of a known site", .passwords = 2, .other_site = true, .show = true, .mode = 2},
      {.what = "password change wants the prompts on", .passwords = 2, .other_site = true, .prompt = u"-5",
       .show = false, .mode = 0},
      {.what = "two passwords without manifests is a page to train", .passwords = 2, .show = true, .mode = 1},
      {.what = "another owner's page under a shared suffix is a page to train", .url = "https://bob.github.io/login",
       .passwords = 2, .other_site = true, .other_url = "https://alice.github.io/login", .show = true, .mode = 1},
  };
  for (const decision_case_t& c : kCases) {
    SCOPED_TRACE(c.what);
    fixture::harness_t h;
    // a.xml checks the page's own address, so the page is recognized.
    if (c.trained) h.manifests.push_back(manifest_of({login_form(kUrl)}, "a.xml"));
    // b.xml checks another address, by default the same site's /other path, so it is loaded but
    // does not match.
    if (c.other_site) h.manifests.push_back(manifest_of({login_form(c.other_url)}, "b.xml"));
    if (c.prompt) h.settings->values[u"show_training_prompt"] = c.prompt;
    // The listed entry is the page's full address, as the page reports it.
    if (c.listed) h.prompt_list->addresses.push_back(u"https://www.example.com/login");
    docmodel::page_t page = login_page(c.url, c.passwords);
    nsCOMPtr<nsIDOMDocument> doc = h.activate(page);
    const page_verdict_t verdict = h.recognizer().update_page_state(doc);
    feedback_mode mode = feedback_mode(-1);  // not one of the modes: the decision sets it
    EXPECT_EQ(h.recognizer().feedback_decision(doc, verdict, mode), c.show);
    EXPECT_EQ(int(mode), c.mode);
  }
}

// Even with a null document the decision writes mode, setting it to trained, and returns false.
TEST_F(Recognition, FeedbackDecisionWithoutDocumentOrAddress) {
  capture_t trace;
  feedback_mode mode = feedback_mode(-1);  // not one of the modes: the decision sets it
  EXPECT_FALSE(h_.recognizer().feedback_decision(nullptr, page_verdict_t{}, mode));
  EXPECT_EQ(mode, feedback_mode::trained);
  EXPECT_TRUE(trace.contains("null document")) << trace.dump();

  docmodel::page_t page = login_page("");
  doc_ = h_.activate(page);
  // The update on a page without an address ends early; the decision then refuses because the URL
  // is empty.
  const page_verdict_t verdict = h_.recognizer().update_page_state(doc_);
  EXPECT_FALSE(h_.recognizer().feedback_decision(doc_, verdict, mode));
  EXPECT_TRUE(trace.contains("documenturl is empty")) << trace.dump();
}

// login.example.co.uk:8443 gives co.uk:8443: only the last two labels remain, not example.co.uk,
// and the port stays.
TEST_F(Recognition, WebDomainName) {
  docmodel::page_t page = login_page("https://login.example.co.uk:8443/a?b=c");
  doc_ = h_.activate(page);
  EXPECT_EQ(h_.recognizer().web_domain_name(doc_), u"co.uk:8443") << "the lookup key's rule, port included";
  capture_t trace;
  // A null document gets an empty name, as does a page without an address below.
  EXPECT_EQ(h_.recognizer().web_domain_name(nullptr), u"");
  EXPECT_TRUE(trace.contains("null document"));
  docmodel::page_t blank("");
  nsCOMPtr<nsIDOMDocument> empty = h_.activate(blank);
  EXPECT_EQ(h_.recognizer().web_domain_name(empty), u"");
  EXPECT_TRUE(trace.contains("empty url"));
  // A window named after a site where no URL parser reads a host shows no domain.
  docmodel::page_t named("about:blank#://login.bank.test/");
  nsCOMPtr<nsIDOMDocument> window = h_.activate(named);
  EXPECT_EQ(h_.recognizer().web_domain_name(window), u"");
  EXPECT_TRUE(trace.contains("no domain: a 'about' address belongs to no site")) << trace.dump();
}

}  // namespace
}  // namespace qvext::recognition
