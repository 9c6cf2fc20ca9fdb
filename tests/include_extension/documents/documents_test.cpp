// Document identifiers and addresses on document-model pages.
#include <gtest/gtest.h>

#include <vector>

#include "docmodel/page.h"
#include "include_extension/documents/DocumentAddress.h"
#include "include_extension/documents/DocumentIds.h"
#include "include_extension/documents/document_tracker.h"
#include "include_extension/dom/Utils.h"
#include "tracecore/test_sink.h"
#include "xpcom/dom/dom.h"

namespace {

using qvext::documents::kDocIdAttribute;

// A tick source that plays back a list of readings.
std::vector<std::uint32_t> g_ticks;
std::size_t g_tick_reads = 0;
std::uint32_t played_ticks() { return g_tick_reads < g_ticks.size() ? g_ticks[g_tick_reads++] : 12345; }
void play(std::vector<std::uint32_t> ticks) {
  g_ticks = std::move(ticks);
  g_tick_reads = 0;
}

TEST(DocumentIdText, LowerCaseHexWithoutPrefixOrLeadingZeros) {
  struct row {
    std::uint32_t id;
    const char16_t* text;
  };
  for (const row& r : {row{0, u"0"}, row{1, u"1"}, row{0x0BADF00D, u"badf00d"}, row{0xFFFFFFFF, u"ffffffff"},
                       row{0x00A0, u"a0"}}) {
    EXPECT_EQ(qvext::documents::document_id_text(r.id), r.text);
    EXPECT_EQ(qvext::documents::parse_document_id(r.text), r.id);
  }
}

TEST(DocumentIdText, UnreadableTextIsNoId) {
  for (const char16_t* text : {u"", u"xyz", u"12g", u"0x12", u" 12", u"123456789", u"-1"})
    EXPECT_EQ(qvext::documents::parse_document_id(text), 0u) << std::string(text, text + std::char_traits<char16_t>::length(text));
  EXPECT_EQ(qvext::documents::parse_document_id(u"BADF00D"), 0x0BADF00Du);  // written in lower case, read in either
}

TEST(NewDocumentId, TickCountWithItsZeroRules) {
  struct row {
    std::vector<std::uint32_t> ticks;
    std::uint32_t id;
    std::size_t reads;
  };
  for (const row& r : {row{{77}, 77, 1}, row{{0, 78}, 78, 2}, row{{0, 0}, 0x0BADF00D, 2}}) {
    play(r.ticks);
    EXPECT_EQ(qvext::documents::new_document_id(&played_ticks), r.id);
    EXPECT_EQ(g_tick_reads, r.reads);
  }
}

TEST(DocumentIdIssuer, NeverHandsOutTheSameIdTwice) {
  struct row {
    const char* what;
    std::vector<std::uint32_t> ticks;
    std::vector<std::uint32_t> ids;
  };
  for (const row& r : {
           row{"ticks that advance are used as they are", {5, 9, 40}, {5, 9, 40}},
           row{"one clock step, three documents", {5, 5, 5, 7, 6}, {5, 6, 7, 8, 9}},
           row{"the zero rules come first", {0, 0, 0, 0}, {0x0BADF00D, 0x0BADF00E}},
           row{"the tick count wraps", {0xFFFFFFF0u, 3}, {0xFFFFFFF0u, 3}},
           row{"plus one never gives 0", {0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 1}},
       }) {
    qvext::documents::document_id_issuer_t ids;
    play(r.ticks);
    std::vector<std::uint32_t> got;
    for (std::size_t i = 0; i < r.ids.size(); ++i) got.push_back(ids.next(&played_ticks));
    EXPECT_EQ(got, r.ids) << r.what;
  }
}

using qvext::documents::document_ids_t;
using qvext::documents::read_id_mirror;

TEST(AssignDocumentId, TwoDocumentsWithinOneTickGetTheirOwnIds) {
  qvext::documents::document_id_issuer_t issuer;
  document_ids_t ids(&played_ticks, issuer);
  docmodel::page_t a("https://a.test/"), b("https://b.test/");
  play({700, 700});
  ASSERT_TRUE(ids.assign(a.document()));
  ASSERT_TRUE(ids.assign(b.document()));
  EXPECT_EQ(ids.get(a.document(), false), 700u);
  EXPECT_EQ(ids.get(b.document(), false), 701u);
  EXPECT_EQ(read_id_mirror(a.document(), kDocIdAttribute), 700u) << "the mirror shows the ID";
  EXPECT_EQ(read_id_mirror(b.document(), kDocIdAttribute), 701u);
}

TEST(AssignDocumentId, TickCountZeroTwiceGivesBadf00d) {
  qvext::documents::document_id_issuer_t issuer;
  document_ids_t ids(&played_ticks, issuer);
  docmodel::page_t page("https://bank.test/login");
  play({0, 0});
  ASSERT_TRUE(ids.assign(page.document()));
  EXPECT_EQ(qvext::dom::GetDocAttr(page.document(), kDocIdAttribute), u"badf00d");
  EXPECT_EQ(ids.get(page.document(), true), 0x0BADF00Du);
}

TEST(AssignDocumentId, AnIdIsKeptAcrossActivationsWhateverThePageWrites) {
  qvext::documents::document_id_issuer_t issuer;
  document_ids_t ids(&played_ticks, issuer);
  docmodel::page_t page("https://bank.test/login");
  play({500, 900});
  ASSERT_TRUE(ids.assign(page.document()));
  ASSERT_TRUE(ids.assign(page.document()));
  EXPECT_EQ(g_tick_reads, 1u) << "a document with an ID gets no new one";
  EXPECT_EQ(ids.get(page.document(), false), 500u);

  tracecore::testing::capture_t trace;
  ASSERT_TRUE(qvext::dom::SetDocAttr(page.document(), kDocIdAttribute, u"1f"));
  EXPECT_EQ(ids.get(page.document(), false), 500u) << "the attribute is a mirror, never read back";
  ASSERT_TRUE(ids.assign(page.document()));
  EXPECT_EQ(ids.get(page.document(), false), 500u);
  EXPECT_TRUE(trace.contains("docID attribute changed by the page")) << trace.dump();
  EXPECT_EQ(qvext::dom::GetDocAttr(page.document(), kDocIdAttribute), u"1f4") << "the mirror is written over";
}

TEST(AssignDocumentId, AnIdThePageSetBeforehandIsNotAdopted) {
  qvext::documents::document_id_issuer_t issuer;
  document_ids_t ids(&played_ticks, issuer);
  docmodel::page_t page("https://evil.test/");
  ASSERT_TRUE(qvext::dom::SetDocAttr(page.document(), kDocIdAttribute, u"1f"));
  EXPECT_EQ(ids.get(page.document(), false), 0u);
  tracecore::testing::capture_t trace;
  play({500});
  EXPECT_TRUE(ids.assign(page.document()));
  EXPECT_EQ(ids.get(page.document(), false), 500u);
  EXPECT_EQ(read_id_mirror(page.document(), kDocIdAttribute), 500u);
  EXPECT_TRUE(trace.contains("docID attribute changed by the page")) << trace.dump();
}

TEST(AssignDocumentId, FailuresAreTracedAndReported) {
  qvext::documents::document_id_issuer_t issuer;
  document_ids_t ids(&played_ticks, issuer);
  tracecore::testing::capture_t trace;
  play({9});
  EXPECT_FALSE(ids.assign(nullptr));
  EXPECT_TRUE(trace.contains("set_docID null document"));

  docmodel::page_t page("https://bank.test/login");
  page.inject(docmodel::fault_t{"nsIDOMElement::SetAttribute", NS_ERROR_FAILURE});
  EXPECT_FALSE(ids.assign(page.document()));
  EXPECT_TRUE(trace.contains("failed set_docID"));
  EXPECT_EQ(ids.get(page.document(), false), 0u);
  EXPECT_EQ(ids.size(), 0u) << "nothing is recorded for a document whose mirror could not be written";
}

TEST(GetDocumentId, MissingIdsAreZeroAndReportedOnRequest) {
  document_ids_t ids(&played_ticks);
  tracecore::testing::capture_t trace;
  EXPECT_EQ(ids.get(nullptr, true), 0u);
  EXPECT_TRUE(trace.contains("get_assoc docID null document"));

  docmodel::page_t page("https://bank.test/login");
  EXPECT_EQ(ids.get(page.document(), false), 0u);
  EXPECT_FALSE(trace.contains("Doc has no ID"));
  EXPECT_EQ(ids.get(page.document(), true), 0u);
  EXPECT_TRUE(trace.contains("Doc has no ID"));

  qvext::dom::SetDocAttr(page.document(), kDocIdAttribute, u"not-hex");
  EXPECT_EQ(read_id_mirror(page.document(), kDocIdAttribute), 0u);
}

TEST(RemoveDocumentId, RecordAndMirrorGoAlsoWhenNeverThere) {
  document_ids_t ids(&played_ticks);
  docmodel::page_t page("https://bank.test/login");
  EXPECT_EQ(ids.remove(page.document()), 0u);
  play({0x2a});
  ASSERT_TRUE(ids.assign(page.document()));
  EXPECT_EQ(ids.remove(page.document()), 0x2Au);
  EXPECT_EQ(ids.get(page.document(), false), 0u);
  EXPECT_EQ(qvext::dom::GetDocAttr(page.document(), kDocIdAttribute), u"");

  tracecore::testing::capture_t trace;
  qvext::dom::SetDocAttr(page.document(), kDocIdAttribute, u"2a");
  page.inject(docmodel::fault_t{"nsIDOMElement::RemoveAttribute", NS_ERROR_FAILURE});
  EXPECT_EQ(ids.remove(page.document()), 0u);
  EXPECT_TRUE(trace.contains("failed RemoveDocAttr"));
  EXPECT_EQ(ids.size(), 0u);
}

// The registry behind document and profile IDs: keyed by the document object whatever
// interface it is reached through, holding it while the entry lives, letting it go at erase.
TEST(MirroredIds, KeyedByTheDocumentObjectAndReleasedAtErase) {
  const std::uint64_t live_before = docmodel::live_objects();
  {
    qvext::documents::mirrored_ids_t profiles(qvext::documents::kProfileIdAttribute, "profileID");
    {
      docmodel::page_t a("https://a.test/"), b("https://b.test/");
      nsCOMPtr<nsIDOMHTMLDocument> a_html = do_QueryInterface(a.document());
      nsCOMPtr<nsISupports> a_any = do_QueryInterface(a.document());
      ASSERT_TRUE(profiles.assign(a_html, 7));
      ASSERT_TRUE(profiles.assign(b.document(), 8));
      EXPECT_EQ(profiles.find(a_any), 7u) << "one document whatever interface it comes as";
      EXPECT_EQ(profiles.find(b.document()), 8u);
      EXPECT_EQ(qvext::dom::GetDocAttr(a.document(), qvext::documents::kProfileIdAttribute), u"7");

      tracecore::testing::capture_t trace;
      qvext::dom::SetDocAttr(b.document(), qvext::documents::kProfileIdAttribute, u"7");
      EXPECT_EQ(profiles.find(b.document()), 8u);
      EXPECT_FALSE(profiles.check_mirror(b.document()));
      EXPECT_TRUE(trace.contains("profileID attribute changed by the page")) << trace.dump();
      EXPECT_EQ(qvext::dom::GetDocAttr(b.document(), qvext::documents::kProfileIdAttribute), u"8");
      EXPECT_TRUE(profiles.check_mirror(a.document()));

      EXPECT_EQ(profiles.erase(a.document()), 7u);
      EXPECT_EQ(profiles.erase(a.document()), 0u);
      EXPECT_EQ(profiles.find(a.document()), 0u);
      EXPECT_EQ(profiles.size(), 1u);
    }
    // b's page is gone from the test, but its entry still holds the document.
    EXPECT_GT(docmodel::live_objects(), live_before);
  }
  EXPECT_EQ(docmodel::live_objects(), live_before) << "the registry released what it held";
}

TEST(AddressForTrace, NoQueryUserInformationOrFragment) {
  struct row {
    const char* what;
    const char16_t* address;
    const char16_t* traced;
  };
  for (const row& r : {
           row{.what = "a plain address stays", .address = u"https://bank.test/login", .traced = u"https://bank.test/login"},
           row{.what = "query", .address = u"https://bank.test/login?user=ann&pw=secret",
               .traced = u"https://bank.test/login + params ..."},
           row{.what = "empty query", .address = u"https://bank.test/?", .traced = u"https://bank.test/ + params ..."},
           row{.what = "only a query", .address = u"?only", .traced = u" + params ..."},
           row{.what = "empty", .address = u"", .traced = u""},
           row{.what = "fragment", .address = u"https://bank.test/app#access_token=abc",
               .traced = u"https://bank.test/app + fragment ..."},
           row{.what = "query then fragment", .address = u"https://bank.test/a?x=1#token=2",
               .traced = u"https://bank.test/a + params ..."},
           row{.what = "a fragment holding a question mark", .address = u"https://bank.test/a#t=1?x=2",
               .traced = u"https://bank.test/a + fragment ..."},
           row{.what = "user and password", .address = u"https://ann:s3cret@bank.test/login",
               .traced = u"https://...@bank.test/login"},
           row{.what = "user information with an @ of its own", .address = u"ftp://ann@corp:p@ss@files.test",
               .traced = u"ftp://...@files.test"},
           row{.what = "user information, port, query and fragment",
               .address = u"http://ann:pw@bank.test:8080/x?y=1#z", .traced = u"http://...@bank.test:8080/x + params ..."},
           row{.what = "an @ in the path is not user information", .address = u"https://bank.test/people/@ann",
               .traced = u"https://bank.test/people/@ann"},
           row{.what = "an @ in the query goes with the query", .address = u"https://bank.test/?mail=ann@x.test",
               .traced = u"https://bank.test/ + params ..."},
           row{.what = "an address without scheme", .address = u"//ann:pw@bank.test/",
               .traced = u"//...@bank.test/"},
           row{.what = "no authority: mail address stays", .address = u"mailto:ann@bank.test",
               .traced = u"mailto:ann@bank.test"},
       }) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(qvext::documents::address_for_trace(r.address), r.traced);
  }
}

TEST(DocumentAddress, HtmlUrlThenTheOpenerAddressThePopupFlowRecorded) {
  using qvext::documents::document_address;
  using qvext::documents::kWindowUriAttribute;
  docmodel::page_t page("https://bank.test/login?session=77");
  EXPECT_EQ(document_address(page.document()), u"https://bank.test/login?session=77");

  // A prompt's document is not HTML: the opener's address stands in for its own, once the
  // popup flow marked it.
  auto& prompt = page.core().new_document(u"chrome://global/content/commonDialog.xul", nullptr, false);
  prompt.root("window");
  nsCOMPtr<nsIDOMDocument> prompt_doc = prompt.primary();
  tracecore::testing::capture_t trace;
  EXPECT_EQ(document_address(prompt_doc), u"");
  EXPECT_TRUE(trace.contains("null document"));
  // Any document that is not HTML can write the attribute itself: it is never read back.
  qvext::dom::SetDocAttr(prompt_doc, kWindowUriAttribute, u"https://bank.test/opener");
  EXPECT_EQ(document_address(prompt_doc), u"");
  {
    qvext::documents::document_tracker_t window;
    window.mark_popup(prompt_doc, u"https://bank.test/opener");
    EXPECT_EQ(document_address(prompt_doc), u"https://bank.test/opener");
    EXPECT_EQ(qvext::dom::GetDocAttr(prompt_doc, kWindowUriAttribute), u"https://bank.test/opener") << "the mirror";
    qvext::dom::SetDocAttr(prompt_doc, kWindowUriAttribute, u"https://evil.test/");
    EXPECT_EQ(document_address(prompt_doc), u"https://bank.test/opener") << "the record decides";
    static_cast<void>(window.unload(prompt_doc));
    EXPECT_EQ(document_address(prompt_doc), u"");
    EXPECT_EQ(qvext::dom::GetDocAttr(prompt_doc, kWindowUriAttribute), u"");
    window.mark_popup(prompt_doc, u"https://bank.test/opener");
  }
  // The window went without the popup's unload: its marks went with it.
  EXPECT_EQ(document_address(prompt_doc), u"");
  EXPECT_EQ(qvext::documents::process_popup_addresses().size(), 0u);
}

TEST(DocumentAddress, FailingUrlIsTracedAndEmpty) {
  docmodel::page_t page("https://bank.test/login");
  page.inject(docmodel::fault_t{"nsIDOMHTMLDocument::GetURL", NS_ERROR_UNEXPECTED});
  tracecore::testing::capture_t trace;
  EXPECT_EQ(qvext::documents::document_address(page.document()), u"");
  EXPECT_TRUE(trace.contains_matching("0x8000FFFF.*bad URL|bad URL"));
}

TEST(TraceDocument, UserInformationAndFragmentNeverReachTheTrace) {
  docmodel::page_t page("https://ann:pw0rd@bank.test/app#access_token=t0ken");
  tracecore::testing::capture_t trace;
  qvext::documents::trace_document("Active document ", page.document());
  EXPECT_TRUE(trace.contains_matching(R"(^Active document \[[0-9A-Fa-fx]+\]\.https://\.\.\.@bank\.test/app \+ fragment \.\.\.$)"))
      << trace.dump();
  EXPECT_FALSE(trace.contains("pw0rd"));
  EXPECT_FALSE(trace.contains("t0ken"));
}

TEST(TraceDocument, QueryPartNeverReachesTheTrace) {
  docmodel::page_t page("https://bank.test/login?user=ann&token=s3cr3t");
  tracecore::testing::capture_t trace;
  qvext::documents::trace_document("Active document ", page.document());
  EXPECT_TRUE(trace.contains_matching(R"(^Active document \[[0-9A-Fa-fx]+\]\.https://bank\.test/login \+ params \.\.\.$)"))
      << trace.dump();
  EXPECT_FALSE(trace.contains("s3cr3t"));
  EXPECT_FALSE(trace.contains("user=ann"));

  docmodel::page_t blank("");
  qvext::documents::trace_document("Loaded ", blank.document());
  EXPECT_TRUE(trace.contains_matching(R"(^Loaded \[[0-9A-Fa-fx]+\]\.empty URL$)")) << trace.dump();
}

}  // namespace
