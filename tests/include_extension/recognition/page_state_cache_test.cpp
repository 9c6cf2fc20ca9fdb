// The page state cache: insert and replace, read, erase, the isolation of the copies handed in
// and out, documents without an ID, and the page queries with their traces.
#include <gtest/gtest.h>

#include "recognition_fixture.h"
#include "tracecore/test_sink.h"

namespace qvext::recognition {
namespace {

using fixture::login_form;
using fixture::login_page;
using fixture::manifest_of;
using tracecore::testing::capture_t;

// The address every login page here gets unless a case names its own; the recognized form of the
// sample state checks against it, the other form against a different host.
constexpr char kUrl[] = "https://www.example.com/login";

// A page state with one manifest of two forms, the second recognized.
page_state_t sample_state(const std::string& filename = "a.xml") {
  page_state_t s;
  // reset() runs before anything is added, so the sample starts from the same state_flags of 1
  // that reset gives, as the PageState test checks.
  s.reset();
  // The second form carries form number 1, the name "B" and icon options, so the icon query in the
  // recognized cases has "key-b" on the right to return.
  manifests::form second = login_form(kUrl, "B", 1);
  second.options.iconkey = "key-b";
  second.options.iconlocation = "right";
  s.manifests.push_back(manifest_of({login_form("https://x.test/"), second}, filename));
  // currentform 1 names the recognized form, so the copy test can see whether a change made to one
  // copy reaches the cache.
  s.manifests[0].currentform = 1;
  // Only the second candidate has cf_content and url_match 3, the exact-address match; its
  // sequence is one past kFirstSequence.
  s.candidates = {{.manifest = 0, .form = 0, .url_match = 2, .sequence = kFirstSequence},
                  {.manifest = 0, .form = 1, .url_match = 3, .flags = cf_content, .sequence = kFirstSequence + 1}};
  // recognized holds copies of candidate records, not indices, so the copy test can check that
  // sequence and url_match come back from the cache unchanged.
  s.recognized = {s.candidates[1]};
  // One password, with both password flags and sf_filled set, as recognizing login_page(kUrl)
  // reports it.
  s.summary.flags = sf_password | sf_password_too | sf_filled;
  s.summary.passwords = 1;
  return s;
}

// Each test gets a harness of its own, so the cache starts empty and document IDs come from a
// fresh tracker.
class PageStateCache : public controls::fixture::model_test_t {
 protected:
  fixture::harness_t h_;
};

// A second insert for the same document replaces the first rather than adding an entry; each read
// and write traces the document ID in hex with fInsert and fRet.
TEST_F(PageStateCache, InsertReplacesAndReadCopies) {
  docmodel::page_t page = login_page(kUrl);
  nsCOMPtr<nsIDOMDocument> doc = h_.activate(page);
  capture_t trace;
  page_state_t first = sample_state("first.xml");
  EXPECT_TRUE(h_.cache().cached_state(doc, first, true));
  page_state_t second = sample_state("second.xml");
  EXPECT_TRUE(h_.cache().cached_state(doc, second, true));
  EXPECT_EQ(h_.cache().size(), 1u) << "one entry per document";

  page_state_t read;
  ASSERT_TRUE(h_.cache().cached_state(doc, read, false));
  EXPECT_EQ(read.manifests.at(0).filename, "second.xml");
  // 64 bytes holds the longest line built here: the fixed text plus an unsigned ID of at most
  // eight hex digits comes to about 41 characters.
  char line[64];
  // %X prints upper-case hex, the form the cache traces, so the exact line can be counted; both
  // inserts produce it, hence 2.
  std::snprintf(line, sizeof line, "docid = 0x%X, fInsert = 1, fRet = 1", unsigned(h_.id_of(doc)));
  EXPECT_EQ(trace.count(line), 2u) << trace.dump();
  std::snprintf(line, sizeof line, "docid = 0x%X, fInsert = 0, fRet = 1", unsigned(h_.id_of(doc)));
  EXPECT_TRUE(trace.contains(line));
}

// The cache stores and hands out deep copies: a candidate record resolves through manifest_of into
// the manifests of the copy it sits in, never into the caller's state or into the cache.
TEST_F(PageStateCache, CopiesReferOnlyIntoThemselves) {
  docmodel::page_t page = login_page(kUrl);
  nsCOMPtr<nsIDOMDocument> doc = h_.activate(page);
  page_state_t stored = sample_state();
  ASSERT_TRUE(h_.cache().cached_state(doc, stored, true));
  // Changing what was handed in changes nothing stored.
  stored.manifests[0].currentform = 0;
  stored.manifests[0].forms[1].options.choosename = "changed";

  page_state_t copy;
  ASSERT_TRUE(h_.cache().cached_state(doc, copy, false));
  ASSERT_EQ(copy.recognized.size(), 1u);
  EXPECT_EQ(copy.manifest_of(copy.recognized[0]).currentform, 1);
  EXPECT_EQ(copy.form_of(copy.recognized[0]).options.choosename, "B");
  // Changing the copy's recognized manifest changes neither the cache nor another copy.
  copy.manifest_of(copy.recognized[0]).currentform = 0;
  // A fresh read after the copy was changed still shows currentform 1, so the change stayed in
  // that copy.
  page_state_t again;
  ASSERT_TRUE(h_.cache().cached_state(doc, again, false));
  EXPECT_EQ(again.manifest_of(again.recognized[0]).currentform, 1);
  // The address comparison proves the lookup lands in this copy's own manifests vector.
  EXPECT_EQ(&again.manifest_of(again.recognized[0]), &again.manifests[0]);
  EXPECT_EQ(again.recognized[0].sequence, kFirstSequence + 1) << "the record keeps its data";
  EXPECT_EQ(again.recognized[0].url_match, 3);
}

// cached_erase reports whether an entry was there to remove; erase takes an ID directly, and ID 0,
// meaning no ID, is ignored.
TEST_F(PageStateCache, EraseByDocumentAndById) {
  docmodel::page_t a = login_page(kUrl), b = login_page("https://www.example.com/b");
  nsCOMPtr<nsIDOMDocument> da = h_.activate(a), db = h_.activate(b);
  page_state_t s = sample_state();
  ASSERT_TRUE(h_.cache().cached_state(da, s, true));
  ASSERT_TRUE(h_.cache().cached_state(db, s, true));
  capture_t trace;
  EXPECT_TRUE(h_.cache().cached_erase(da));
  EXPECT_FALSE(h_.cache().cached_erase(da)) << "nothing left to erase";
  // Only the failed second erase can trace fRet = 0; the pattern accepts any ID since only the
  // result matters here.
  EXPECT_TRUE(trace.contains_matching("docid = 0x[0-9A-F]+, fRet = 0"));
  EXPECT_EQ(h_.cache().size(), 1u);
  h_.cache().erase(h_.id_of(db));
  EXPECT_EQ(h_.cache().size(), 0u);
  h_.cache().erase(0);  // no ID: nothing happens
}

// After unload the tracker has no ID for the document, so read, insert and erase all fail before
// any lookup, and a failed read must leave the caller's state untouched.
TEST_F(PageStateCache, ADocumentWithoutIdCanNeitherBeStoredNorRead) {
  docmodel::page_t page = login_page(kUrl);
  nsCOMPtr<nsIDOMDocument> doc = h_.activate(page);
  page_state_t s = sample_state();
  ASSERT_TRUE(h_.cache().cached_state(doc, s, true));
  h_.unload(doc);  // the component forgets its ID
  capture_t trace;
  page_state_t untouched = sample_state("caller.xml");
  EXPECT_FALSE(h_.cache().cached_state(doc, untouched, false));
  EXPECT_EQ(untouched.manifests.at(0).filename, "caller.xml") << "the caller's state is left as it was";
  EXPECT_FALSE(h_.cache().cached_state(doc, untouched, true));
  EXPECT_FALSE(h_.cache().cached_erase(doc));
  EXPECT_TRUE(trace.contains("Doc has no ID")) << trace.dump();
  EXPECT_FALSE(trace.contains("docid = ")) << "nothing was looked up";
}

// The page queries read the cached entry: page_is_trained wants a recognized form,
// page_is_good_for_logon an entry with a password, and the icon options come from the recognized
// form.
TEST_F(PageStateCache, PageQueriesOnTheActivePage) {
  // The defaults describe the usual stored state: an own manifest, manifests present and no icon
  // expected; an empty icon_key means the location must be empty too.
  struct query_case_t {
    const char* what;
    bool stored;
    std::size_t passwords;
    bool recognized;
    bool alien = false;
    bool no_manifests = false;
    bool trained, change, good_for_logon;
    const char* icon_key = "";
  };
  // Going by the rows, a password-change screen needs two or three passwords, nothing recognized
  // and a manifest that is not alien: four passwords, one password, a foreign manifest, no
  // manifests or a recognized form each make it false.
  const query_case_t kCases[] = {
      {.what = "a recognized logon page", .stored = true, .passwords = 1, .recognized = true, .trained = true,
       .change = false, .good_for_logon = true, .icon_key = "key-b"},
      {.what = "no entry", .stored = false, .passwords = 1, .recognized = false, .trained = false, .change = false,
       .good_for_logon = false},
      {.what = "two passwords, nothing recognized, own manifests", .stored = true, .passwords = 2, .recognized = false,
       .trained = false, .change = true, .good_for_logon = true},
      {.what = "three passwords", .stored = true, .passwords = 3, .recognized = false, .trained = false, .change = true,
       .good_for_logon = true},
      {.what = "four passwords", .stored = true, .passwords = 4, .recognized = false, .trained = false, .change = false,
       .good_for_logon = true},
      {.what = "one password", .stored = true, .passwords = 1, .recognized = false, .trained = false, .change = false,
       .good_for_logon = true},
      {.what = "a foreign manifest", .stored = true, .passwords = 2, .recognized = false, .alien = true,
       .trained = false, .change = false, .good_for_logon = true},
      {.what = "no manifests", .stored = true, .passwords = 2, .recognized = false, .no_manifests = true,
       .trained = false, .change = false, .good_for_logon = true},
      {.what = "recognized with two passwords is no change screen", .stored = true, .passwords = 2,
       .recognized = true, .trained = true, .change = false, .good_for_logon = true, .icon_key = "key-b"},
      {.what = "no password", .stored = true, .passwords = 0, .recognized = false, .trained = false, .change = false,
       .good_for_logon = false},
  };
  for (const query_case_t& c : kCases) {
    SCOPED_TRACE(c.what);
    // A harness per case, so no entry survives from the previous row.
    fixture::harness_t h;
    docmodel::page_t page = login_page(kUrl);
    nsCOMPtr<nsIDOMDocument> doc = h.activate(page);
    if (c.stored) {
      page_state_t s = sample_state();
      s.summary.passwords = c.passwords;
      // The password flags are set only when a password is counted, so the summary never claims a
      // password it does not count.
      s.summary.flags = c.passwords ? (sf_password | sf_password_too | sf_filled) : sf_filled;
      // The candidates stay; only the winners are removed, so the record is intact but names no
      // recognized form.
      if (!c.recognized) s.recognized.clear();
      s.manifests[0].alien = c.alien;
      // A default-constructed state replaces the sample and keeps only its summary, so the
      // manifests are gone while the password count stays.
      if (c.no_manifests) s = [&] {
        page_state_t empty;
        empty.summary = s.summary;
        return empty;
      }();
      ASSERT_TRUE(h.cache().cached_state(doc, s, true));
    }
    // The capture starts after storing, so only the four queries' lines are seen.
    capture_t trace;
    EXPECT_EQ(h.cache().page_is_trained(doc), c.trained);
    EXPECT_EQ(h.cache().screen_is_password_change(doc), c.change);
    EXPECT_EQ(h.cache().page_is_good_for_logon(doc), c.good_for_logon);
    manifest_icon_options_t icon = h.cache().page_manifest_options(doc);
    EXPECT_EQ(icon.icon_key, c.icon_key);
    EXPECT_EQ(icon.icon_location, std::string(*c.icon_key ? "right" : ""));
    // Each query traces its answer.
    std::vector<std::string> answers;
    // rfind from position 0 matches only lines that begin with "fRet = ", the answer each query
    // traces.
    for (const std::string& text : trace.texts())
      if (text.rfind("fRet = ", 0) == 0) answers.push_back(text);
    // The answers come in call order; the icon query answers 1 exactly when it found a key.
    EXPECT_EQ(answers, (std::vector<std::string>{"fRet = " + std::to_string(int(c.trained)),
                                                  "fRet = " + std::to_string(int(c.change)),
                                                  "fRet = " + std::to_string(int(c.good_for_logon)),
                                                  "fRet = " + std::to_string(int(*c.icon_key != 0))}));
    // With no entry, each of the four queries traces the missing state once.
    EXPECT_EQ(trace.count("null page state"), c.stored ? 0u : 4u);
    if (c.stored) {
      // With an entry, the queries also trace how many forms the cached state recognized.
      EXPECT_TRUE(trace.contains(c.recognized ? "recognized 1 form(s) in page state cache "
                                                          : "recognized 0 form(s) in page state cache "));
    }
  }
}

// The lookup key gathers every owner's manifests under a shared suffix (user pages of a
// hosting service, co.uk): there only the manifests that name the page's registrable domain are
// the site's, count for its password-change screen and are named to the Agent.
TEST(SiteManifests, UnderASharedSuffixOnlyThePagesOwnSitesManifestsCount) {
  // One loaded manifest: its file name, its form's checked address, whether it is alien, and its
  // quick-link address.
  struct manifest_t {
    const char* name;
    const char* murl;
    bool alien = false;
    const char* qurl = "";
  };
  // own lists, in load order, the file names site_manifests should keep for page_host.
  struct case_t {
    const char* what;
    const char* page_host;
    std::vector<manifest_t> loaded;
    std::vector<std::string> own;
    bool change;  // with two password fields and nothing recognized
  };
  const case_t cases[] = {
      {.what = "another owner's page", .page_host = "bob.github.io",
       .loaded = {{"alice.xml", "https://alice.github.io/login"}}, .own = {}, .change = false},
      {.what = "the owner's page beside another owner's manifest", .page_host = "alice.github.io",
       .loaded = {{"alice.xml", "https://alice.github.io/login"}, {"bob.xml", "https://bob.github.io/", true}},
       .own = {"alice.xml"}, .change = true},
      {.what = "another host of the owner under a two-label suffix", .page_host = "www.bank.co.uk",
       .loaded = {{"bank.xml", "https://login.bank.co.uk/"}, {"evil.xml", "https://evil.co.uk/"}},
       .own = {"bank.xml"}, .change = true},
      {.what = "named only by its quick-link address", .page_host = "www.bank.co.uk",
       .loaded = {{"bank.xml", "", false, "https://www.bank.co.uk/"}}, .own = {"bank.xml"}, .change = true},
      {.what = "an ordinary domain's key is one owner's", .page_host = "www.example.com",
       .loaded = {{"a.xml", "https://elsewhere.test/"}}, .own = {"a.xml"}, .change = true},
      {.what = "a state that names no page keeps them all", .page_host = "",
       .loaded = {{"alice.xml", "https://alice.github.io/login"}}, .own = {"alice.xml"}, .change = true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    page_state_t s;
    s.reset();
    s.page_host = c.page_host;
    for (const manifest_t& m : c.loaded) {
      manifests::form form = login_form(m.murl);
      form.detection.web_qurl = m.qurl;
      s.manifests.push_back(manifest_of({form}, m.name, m.alien));
    }
    // Two passwords and nothing recognized, so is_password_change_screen turns on whether any
    // manifest counts as the site's: it is true in every row where own is not empty.
    s.summary.passwords = 2;
    std::vector<std::string> own;
    // site_manifests yields pointers into s.manifests, in the order they were loaded.
    for (const manifests::manifest* m : site_manifests(s)) own.push_back(m->filename);
    EXPECT_EQ(own, c.own);
    EXPECT_EQ(is_password_change_screen(s), c.change);
  }
}

// A null document is answered false with the startup trace; on a page without an address a stored
// entry is not enough, because the URL is checked first.
TEST_F(PageStateCache, QueriesWithoutActiveDocumentOrAddress) {
  capture_t trace;
  EXPECT_FALSE(h_.cache().page_is_trained(nullptr));
  EXPECT_TRUE(trace.contains("null entry[startup] document."));
  docmodel::page_t page = login_page("");
  nsCOMPtr<nsIDOMDocument> doc = h_.activate(page);
  page_state_t s = sample_state();
  ASSERT_TRUE(h_.cache().cached_state(doc, s, true));
  EXPECT_FALSE(h_.cache().page_is_good_for_logon(doc)) << "a page without address is not asked about";
  EXPECT_TRUE(trace.contains("url is empty"));
}

}  // namespace
}  // namespace qvext::recognition
