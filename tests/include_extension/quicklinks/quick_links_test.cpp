// Quick links and profile links on document-model pages: the quick-link file read through the
// real quick-link store, the documents tracked as the component tracks them, and recognition
// with its page state cache deciding what the fill-in at activation fills.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "docmodel/page.h"
#include "include_extension/controls/controls_fixture.h"
#include "include_extension/documents/DocumentIds.h"
#include "include_extension/dom/Utils.h"
#include "agent/protocol/protocol_fakes.h"
#include "agent/protocol/sender.h"
#include "agent/storage/message_codec.h"
#include "include_extension/handlers/agent_requests.h"
#include "include_extension/quicklinks/quick_links.h"
#include "include_extension/recognition/recognition_fixture.h"
#include "manifest/fixed_locations.h"
#include "testing/memory_settings.h"
#include "manifest/scratch_folder.h"
#include "platform/utf.h"
#include "tracecore/test_sink.h"
#include "xpcom/ns_string.h"

namespace qvext::quicklinks {
namespace {

using namespace std::chrono_literals;
using documents::kProfileIdAttribute;

// The quick-link file: visible records 2 to 6 (none of them a template).
constexpr char kQuickLinks[] =
    "[shortcutrecord]\r\nname=Query\r\nurl=https://bank.test/login?lang=en\r\nmanifest=c:\\m\\bank.xml\r\nprofile=7\r\n"
    "[shortcutrecord]\r\nname=Fragment\r\nurl=https://app.test/#/signin\r\nmanifest=c:\\m\\app.xml\r\nprofile=8\r\n"
    "[shortcutrecord]\r\nname=Plain\r\nurl=https://mail.test/login\r\nmanifest=c:\\m\\mail.xml\r\nprofile=9\r\n"
    "[shortcutrecord]\r\nname=Application\r\nmanifest=c:\\m\\tool.xml\r\nprofile=10\r\n"
    "[shortcutrecord]\r\nname=Host\r\nurl=https://Shop.test\r\nmanifest=c:\\m\\shop.xml\r\nprofile=11\r\n";

// Pages, documents and the quick links of one browser window; the clock is the test's.
class QuickLinks : public controls::fixture::model_test_t {
 protected:
  // Points the quicklink_filename setting at kQuickLinks written to the scratch folder, so the
  // store behind the service reads those five records as numbers 2 to 6.
  QuickLinks() {
    settings->values[u"quicklink_filename"] = qvtest::u16_path(folder.write("quicklinks.txt", kQuickLinks));
  }
  // Leaves no document active when the test ends, before the tracker and the pages are destroyed.
  ~QuickLinks() override { documents.clear_active_document(); }

  // QuickLinkToProfileLink: the address it hands back.
  std::string to_profile_link(std::u16string_view quick_link) {
    // out is preset, so an empty result proves the call cleared it rather than leaving it
    // untouched.
    xpcom::ns_string_t in(quick_link), out(u"not written");
    service.to_profile_link(in, out);
    return out.utf8();
  }
  struct profile_link_t {
    std::string address;
    // Preset to -5, so a found value the call never wrote stands out.
    PRInt32 found = -5;
  };
  // OnProfileLink on the page's document.
  profile_link_t on_profile_link(const docmodel::page_t& page, std::u16string_view address) {
    // Runs OnProfileLink on the page's document, with out preset as in to_profile_link.
    xpcom::ns_string_t in(address), out(u"not written");
    profile_link_t r;
    service.on_profile_link(page.document(), in, out, &r.found);
    r.address = out.utf8();
    return r;
  }
  // The profile recorded for the document in the tracker; 0 means none is pending.
  std::uint32_t pending(const docmodel::page_t& page) { return documents.profile_ids().find(page.document()); }
  // The profile-ID attribute on the document; "" when it is absent.
  std::u16string mirror(const docmodel::page_t& page) { return dom::GetDocAttr(page.document(), kProfileIdAttribute); }

  qvtest::scratch_folder_t folder;
  std::shared_ptr<qvtest::memory_settings_t> settings = std::make_shared<qvtest::memory_settings_t>();
  qvtest::fixed_location_source_t locations_source;
  // Template locations come from the fixed source, as store_records needs them alongside the
  // settings.
  manifests::locations::template_locations_t locations{locations_source};
  documents::document_tracker_t documents;
  // Starts at the epoch; tests add to it to age the links the service issues.
  issued_links_t::clock_t::time_point now{};
  // The service gets records from the store, the fixture's tracker, and a registry of its own on
  // the test clock rather than the process-wide one make_quick_links uses.
  quick_links_service_t service{store_records(settings, locations), documents,
                                std::make_shared<issued_links_t>([this] { return now; })};
};

// --- QuickLinkToProfileLink ------------------------------------------------------------------

TEST_F(QuickLinks, QuickLinkAddressBecomesTheRecordsSiteAddress) {
  // One quick-link address per row with what must come out and what the trace must show; number is
  // -1 when no number follows "#id=".
  struct row_t {
    const char* what;
    const char16_t* quick_link;
    int number;                 // as traced
    std::string out;            // empty: no record
    int profile = 0;            // traced with the result
    const char* error = nullptr;  // a further error line
  };
  // Worked cases: "#id=4&x=2" reads 4 and ignores "&x=2"; "x#id=4#id=2" uses the first "#id=", so
  // 4; record 2 has a query and record 3 a fragment, so both get "&", while record 4 has neither
  // and gets "?"; record 5 has no web address, so nothing comes out.
  const row_t rows[] = {
      {.what = "no #id= at all", .quick_link = u"chrome://qv/ql", .number = -1, .out = ""},
      {.what = "#id= without a number", .quick_link = u"chrome://qv/ql#id=", .number = -1, .out = ""},
      {.what = "#id= followed by text", .quick_link = u"chrome://qv/ql#id=abc", .number = -1, .out = ""},
      {.what = "#id= with a number too large for 32 bits", .quick_link = u"chrome://qv/ql#id=99999999999",
       .number = -1, .out = ""},
      {.what = "0 is never a record", .quick_link = u"chrome://qv/ql#id=0", .number = 0, .out = "",
       .error = "bad quicklink id = 0"},
      {.what = "a number past the file", .quick_link = u"chrome://qv/ql#id=9", .number = 9, .out = "",
       .error = "bad quicklink id = 9"},
      {.what = "a record with a query gets &", .quick_link = u"chrome://qv/ql#id=2", .number = 2,
       .out = "https://bank.test/login?lang=en&qvprofileid=7", .profile = 7},
      {.what = "a record with a fragment gets &", .quick_link = u"chrome://qv/ql#id=3", .number = 3,
       .out = "https://app.test/#/signin&qvprofileid=8", .profile = 8},
      {.what = "a record with neither gets ?", .quick_link = u"chrome://qv/ql#id=4", .number = 4,
       .out = "https://mail.test/login?qvprofileid=9", .profile = 9},
      {.what = "leading digits count, the rest does not", .quick_link = u"chrome://qv/ql#id=4&x=2", .number = 4,
       .out = "https://mail.test/login?qvprofileid=9", .profile = 9},
      {.what = "the first #id= counts", .quick_link = u"x#id=4#id=2", .number = 4,
       .out = "https://mail.test/login?qvprofileid=9", .profile = 9},
      {.what = "a record without a web address (an application's) cannot be opened",
       .quick_link = u"chrome://qv/ql#id=5", .number = 5, .out = ""},
  };
  // A fresh trace per row keeps one row's lines from satisfying another's checks.
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    tracecore::testing::capture_t trace;
    EXPECT_EQ(to_profile_link(r.quick_link), r.out);

    EXPECT_TRUE(trace.contains("Quicklink res:")) << trace.dump();
    EXPECT_TRUE(trace.contains("  ID = " + std::to_string(r.number))) << trace.dump();
    // Only a parsed number leads to a record lookup; -1 marks rows that stop before it.
    const bool looked_up = r.number != -1;
    EXPECT_EQ(trace.has('<', "get_quicklinkinfo"), looked_up) << "the record is read only for a number";
    if (r.error) {
      EXPECT_TRUE(trace.contains(r.error)) << trace.dump();
    }
    // The failure line appears exactly when a number was looked up but no address came out:
    // numbers 0, 9 and 5 here.
    EXPECT_EQ(trace.contains("Failed to convert QL # = " + std::to_string(r.number)), looked_up && r.out.empty())
        << trace.dump();
    EXPECT_EQ(trace.contains("Quicklink url:"), !r.out.empty());
    if (!r.out.empty()) {
      EXPECT_TRUE(trace.contains("  profileID = " + std::to_string(r.profile))) << trace.dump();
      // The profile link carries the qvprofileid parameter, and no traced line may contain it.
      EXPECT_FALSE(trace.contains("qvprofileid")) << "a traced address never shows its query:\n" << trace.dump();
    }
  }
}

// A quick-link address with a query before its fragment is traced only up to the "?", with " +
// params ..." in place of the rest.
TEST_F(QuickLinks, TheQuickLinkAddressIsTracedWithoutItsFragment) {
  tracecore::testing::capture_t trace;
  to_profile_link(u"chrome://qv/ql?user=ann#id=2");
  EXPECT_TRUE(trace.contains("  URI = chrome://qv/ql + params ...")) << trace.dump();
  EXPECT_FALSE(trace.contains("user=ann")) << trace.dump();
}

// The browser call's guard catches what the lookup throws; the answer is already empty then.
TEST(QuickLinkFailure, AFailedLookupLeavesAnEmptyAnswer) {
  documents::document_tracker_t documents;
  // The record lookup throws on every call, so the exception leaves to_profile_link.
  quick_links_service_t links([](std::int32_t) -> manifests::quicklinks::quicklink_info_t { throw std::runtime_error("disk"); },
                              documents);
  xpcom::ns_string_t in(u"chrome://qv/ql#id=2"), out(u"the caller's text");
  // The exception reaches the caller, whose guard handles it.
  EXPECT_THROW(links.to_profile_link(in, out), std::runtime_error);
  // out was cleared before the lookup threw, so the caller's text is already gone.
  EXPECT_EQ(out.utf8(), "");
}

// --- OnProfileLink: the address rules ---------------------------------------------------------

TEST_F(QuickLinks, ProfileParameterIsStripped) {
  // Per row: the loaded address, the stripped address and found value expected, the profile
  // traced, the site address to issue a link for beforehand, and the profile left pending.
  struct row_t {
    const char* what;
    const char16_t* in;
    std::string out;
    PRInt32 found;
    int profile;                   // as traced
    const char16_t* issue = nullptr;  // the link counts as issued for this site address
    std::uint32_t pending = 0;     // the profile left pending on the document
  };
  // Worked cases: "?x=1&qvprofileid=7" loses "&qvprofileid=7"; "?qvprofileid=7&x=1" loses
  // "qvprofileid=7&"; a lone parameter takes its "?" too; an ID that does not parse still counts
  // as found but leaves nothing pending; input that is only the parameter leaves "".
  const row_t rows[] = {
      {.what = "the parameter last: it and its & go", .in = u"https://bank.test/a?x=1&qvprofileid=7",
       .out = "https://bank.test/a?x=1", .found = 1, .profile = 7, .issue = u"https://bank.test/a?x=1", .pending = 7},
      {.what = "the parameter first: it and the following & go, the ? stays",
       .in = u"https://bank.test/a?qvprofileid=7&x=1", .out = "https://bank.test/a?x=1", .found = 1, .profile = 7,
       .issue = u"https://bank.test/a?x=1", .pending = 7},
      {.what = "the parameter alone: the ? goes too", .in = u"https://bank.test/a?qvprofileid=7",
       .out = "https://bank.test/a", .found = 1, .profile = 7, .issue = u"https://bank.test/a", .pending = 7},
      {.what = "between two others", .in = u"https://bank.test/a?x=1&qvprofileid=7&y=2",
       .out = "https://bank.test/a?x=1&y=2", .found = 1, .profile = 7, .issue = u"https://bank.test/a?x=1&y=2",
       .pending = 7},
      {.what = "after a fragment", .in = u"https://app.test/#/signin&qvprofileid=8", .out = "https://app.test/#/signin",
       .found = 1, .profile = 8, .issue = u"https://app.test/#/signin", .pending = 8},
      {.what = "absent: unchanged", .in = u"https://bank.test/a?x=1", .out = "https://bank.test/a?x=1", .found = 0,
       .profile = -1},
      {.what = "empty ID: stripped, nothing pending", .in = u"https://bank.test/a?qvprofileid=&x=1",
       .out = "https://bank.test/a?x=1", .found = 1, .profile = -1, .issue = u"https://bank.test/a?x=1"},
      {.what = "an ID too large for 32 bits", .in = u"https://bank.test/a?qvprofileid=99999999999",
       .out = "https://bank.test/a", .found = 1, .profile = -1},
      {.what = "a large ID", .in = u"https://bank.test/a?qvprofileid=2147483647", .out = "https://bank.test/a",
       .found = 1, .profile = 2147483647, .issue = u"https://bank.test/a", .pending = 2147483647},
      {.what = "an ID that is no number", .in = u"https://bank.test/a?qvprofileid=abc", .out = "https://bank.test/a",
       .found = 1, .profile = -1},
      {.what = "the parameter at the very start", .in = u"qvprofileid=7", .out = "", .found = 1, .profile = 7},
  };
  // Each row uses a new page, so a profile left pending in one row cannot show in the next.
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    docmodel::page_t page("https://bank.test/a");
    // Issues the link for the row's expected site address with the ID text strip_profile_link
    // extracts, so OnProfileLink finds it issued.
    if (r.issue) {
      const stripped_link_t link = strip_profile_link(r.in);
      // For the empty-ID row the issued ID text is empty: the take succeeds, but with no number
      // nothing is left pending.
      service.issued().issue(r.issue, link.id_text);
    }
    tracecore::testing::capture_t trace;
    const profile_link_t got = on_profile_link(page, r.in);
    EXPECT_EQ(got.address, r.out);
    EXPECT_EQ(got.found, r.found);
    EXPECT_EQ(pending(page), r.pending);
    // The attribute mirrors the pending profile as decimal text and is absent when nothing is
    // pending.
    EXPECT_EQ(mirror(page), r.pending ? platform::utf8_to_utf16(std::to_string(r.pending)) : u"");
    EXPECT_TRUE(trace.contains("  profileID = " + std::to_string(r.profile))) << trace.dump();
    // The found value and the handed-back address are traced together on one line.
    EXPECT_TRUE(trace.contains("  prbRet = " + std::to_string(r.found) + ", wstOutURI = ")) << trace.dump();
    // Only addresses with a query are checked, because for input that is only the parameter the
    // trace may show it.
    if (std::u16string_view(r.in).find(u'?') != std::u16string_view::npos) {
      EXPECT_FALSE(trace.contains("qvprofileid")) << "the query never reaches the trace:\n" << trace.dump();
    }
    // The refusal appears exactly when the parameter was found but no link had been issued, as for
    // the unparsable and too-large IDs.
    EXPECT_EQ(trace.contains("profile link not issued here: ignored"), r.found == 1 && !r.issue) << trace.dump();
    // Every issued link is taken in its row, so the registry is empty before the next row.
    EXPECT_EQ(service.issued().pending(), 0u) << "an issued link is used up";
  }
}

// found may be null: the parameter is still stripped and the address handed back.
TEST_F(QuickLinks, FoundIsOptional) {
  docmodel::page_t page("https://bank.test/a");
  xpcom::ns_string_t in(u"https://bank.test/a?qvprofileid=7"), out;
  tracecore::testing::capture_t trace;
  service.on_profile_link(page.document(), in, out, nullptr);
  EXPECT_EQ(out.utf8(), "https://bank.test/a");
  // The trace records the result of checking found.
  EXPECT_TRUE(trace.contains_matching(R"(NSOK\(found\) = 0x80004003)")) << trace.dump();
}

// --- OnProfileLink: only links issued here leave a profile pending ----------------------------

TEST_F(QuickLinks, IssuedThenUsedLeavesTheProfilePending) {
  // The page's address is record 2's site address, so the link issued below matches it.
  docmodel::page_t page("https://bank.test/login?lang=en");
  const std::string link = to_profile_link(u"chrome://qv/ql#id=2");
  ASSERT_EQ(link, "https://bank.test/login?lang=en&qvprofileid=7");

  tracecore::testing::capture_t trace;
  // The link issued by to_profile_link just above is taken here, so profile 7 is left pending.
  const profile_link_t got = on_profile_link(page, platform::utf8_to_utf16(link));
  EXPECT_EQ(got.address, "https://bank.test/login?lang=en");
  EXPECT_EQ(got.found, 1);
  EXPECT_EQ(pending(page), 7u);
  EXPECT_EQ(mirror(page), u"7") << "the page sees the pending profile in the attribute";
  EXPECT_FALSE(trace.contains("not issued")) << trace.dump();
}

TEST_F(QuickLinks, TheBrowsersFormOfTheSiteAddressCounts) {
  docmodel::page_t page("https://shop.test/");
  // Record 6 has a bare host, so "?" follows the host directly and its capital stays.
  ASSERT_EQ(to_profile_link(u"chrome://qv/ql#id=6"), "https://Shop.test?qvprofileid=11");
  // The browser loads the host in lower case and with the path "/".
  const profile_link_t got = on_profile_link(page, u"https://shop.test/?qvprofileid=11");
  // The stripped address is the browser's form, not the record's.
  EXPECT_EQ(got.address, "https://shop.test/");
  EXPECT_EQ(pending(page), 11u);
}

TEST_F(QuickLinks, ALinkNotIssuedHereIsStrippedButLeavesNothingPending) {
  // Per row: an optional quick link to issue first, how far to move the clock, and the address
  // loaded; every row must be refused.
  struct row_t {
    const char* what;
    const char16_t* quick_link;  // asked for first (null: none)
    std::chrono::milliseconds later;
    const char16_t* loaded;
  };
  // "#id=4" issues mail.test/login with profile 9; each later row differs from that in one
  // respect. kLifetime makes the link exactly as old as its lifetime, which counts as expired.
  const row_t rows[] = {
      {.what = "nothing was issued", .quick_link = nullptr, .later = 0ms,
       .loaded = u"https://mail.test/login?qvprofileid=9"},
      {.what = "issued for another profile", .quick_link = u"#id=4", .later = 0ms,
       .loaded = u"https://mail.test/login?qvprofileid=7"},
      {.what = "issued for another site", .quick_link = u"#id=4", .later = 0ms,
       .loaded = u"https://evil.test/login?qvprofileid=9"},
      {.what = "issued for another address of the site", .quick_link = u"#id=4", .later = 0ms,
       .loaded = u"https://mail.test/settings?qvprofileid=9"},
      {.what = "issued, but too long ago", .quick_link = u"#id=4", .later = issued_links_t::kLifetime,
       .loaded = u"https://mail.test/login?qvprofileid=9"},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    docmodel::page_t page("https://mail.test/login");
    if (r.quick_link) {
      // The link must really have been issued, or the refusal would prove nothing.
      ASSERT_FALSE(to_profile_link(r.quick_link).empty());
    }
    // now grows across rows; only the last row moves it.
    now += r.later;
    tracecore::testing::capture_t trace;
    const profile_link_t got = on_profile_link(page, r.loaded);
    EXPECT_EQ(got.found, 1);
    // Whether or not it is refused, the parameter never stays in the address handed back.
    EXPECT_EQ(got.address.find("qvprofileid"), std::string::npos) << got.address;
    EXPECT_EQ(pending(page), 0u);
    EXPECT_EQ(mirror(page), u"");
    // Exactly one refusal line per load.
    EXPECT_EQ(trace.count("profile link not issued here: ignored"), 1u) << trace.dump();
    bool error_line = false;
    // The kind of the last line that mentions the refusal decides; 'E' marks an error line.
    for (const auto& line : trace.lines())
      if (line.text.find("not issued here") != std::string::npos) error_line = line.kind == 'E';
    EXPECT_TRUE(error_line) << "traced as an error";
    // Whatever was issued stays for its own address until it expires.
    (void)service.issued().take(u"https://mail.test/login", u"9");
  }
}

TEST_F(QuickLinks, AnIssuedLinkCountsOnce) {
  // Two documents at the same address; the first load uses up the link issued for it.
  docmodel::page_t first("https://mail.test/login"), second("https://mail.test/login");
  to_profile_link(u"#id=4");
  on_profile_link(first, u"https://mail.test/login?qvprofileid=9");
  tracecore::testing::capture_t trace;
  // The second load finds the link already taken and is refused, though it is stripped the same
  // way.
  const profile_link_t again = on_profile_link(second, u"https://mail.test/login?qvprofileid=9");
  EXPECT_EQ(again.address, "https://mail.test/login");
  EXPECT_EQ(pending(first), 9u);
  EXPECT_EQ(pending(second), 0u) << "used twice";
  EXPECT_TRUE(trace.contains("profile link not issued here: ignored"));
}

// The link is issued, but writing the attribute fails on the page.
TEST_F(QuickLinks, AProfileThatCannotBeRecordedIsTraced) {
  docmodel::page_t page("https://mail.test/login");
  to_profile_link(u"#id=4");
  // Every SetAttribute on this page returns NS_ERROR_FAILURE from now on.
  page.inject(docmodel::fault_t{"nsIDOMElement::SetAttribute", NS_ERROR_FAILURE});
  tracecore::testing::capture_t trace;
  const profile_link_t got = on_profile_link(page, u"https://mail.test/login?qvprofileid=9");
  EXPECT_EQ(got.found, 1);
  EXPECT_EQ(got.address, "https://mail.test/login");
  // When the attribute cannot be written the profile is not recorded on the document either, so
  // nothing is left pending.
  EXPECT_EQ(pending(page), 0u);
  EXPECT_TRUE(trace.contains("Failed to set QL ATTR")) << trace.dump();
}

// The browser may open a quick link in another window, whose component then sees the link.
TEST(QuickLinkWindows, ALinkBuiltInOneWindowCountsInAnother) {
  // Counts the document-model objects alive before the block, to check afterwards that none
  // outlive it.
  const std::uint64_t live_before = docmodel::live_objects();
  {
    // Both services share this lookup: number 2 yields a record for w.test with profile 4, any
    // other number a default record.
    auto records = [](std::int32_t number) {
      return number == 2 ? manifests::quicklinks::quicklink_info_t{true, "https://w.test/in", "c:\\m\\w.xml", 4}
                         : manifests::quicklinks::quicklink_info_t{};
    };
    documents::document_tracker_t first_window, second_window;
    // Services from make_quick_links on separate trackers share the process-wide registry, so a
    // link issued through first can be taken through second.
    auto first = make_quick_links(records, first_window);
    auto second = make_quick_links(records, second_window);
    xpcom::ns_string_t quick_link(u"#id=2"), site, stripped;
    first->to_profile_link(quick_link, site);
    ASSERT_EQ(site.utf8(), "https://w.test/in?qvprofileid=4");

    docmodel::page_t page("https://w.test/in?qvprofileid=4");
    PRInt32 found = 0;
    // The second service takes the link the first one issued and records profile 4 on its own
    // tracker's document.
    second->on_profile_link(page.document(), site, stripped, &found);
    EXPECT_EQ(second_window.profile_ids().find(page.document()), 4u);
    // The shared registry is empty again, so later tests see nothing left over.
    EXPECT_EQ(process_issued_links()->pending(), 0u);
    // Unloading the document from the second tracker lets its objects go before the count is
    // checked.
    static_cast<void>(second_window.unload(page.document()));
  }
  // No objects from the block remain.
  EXPECT_EQ(docmodel::live_objects(), live_before);
}

// --- The fill-in at activation -----------------------------------------------------------------

constexpr char kLoginUrl[] = "https://login.example.com/signin";
// Its form belongs to another site, so it never matches the login page.
constexpr char kOtherUrl[] = "https://x.test/";  // a form of another site

// What a started fill-in request carried.
struct request_t {
  // The document ID the fill-in is sent under.
  std::uint32_t request_id = 0;
  std::string manifest;
  // The form recorded in the request; -1 until decoded.
  std::int32_t form = -1;
  std::int32_t profile_index = 0;
};

// Handles the sender links; both are made live in QuickLinkFillIn.
constexpr platform::window_handle_t kTarget = 0x100;
constexpr platform::window_handle_t kAgent = 0x200;

// The fill-in requests (block code 1) the channel carried to the Agent, decoded.
std::vector<request_t> sent_requests(const qvtest::fake_channel_t& channel) {
  // Keeps the fill-in request blocks the channel recorded, in order, decoding the fields request_t
  // holds and skipping all other blocks.
  std::vector<request_t> out;
  for (const auto& block : channel.blocks) {
    if (block.code != std::uint32_t(ffactions::block_fillin_request)) continue;
    serialization::StorageNamed::InMemStorageSpace::CInMemStorage storage;
    // A block that fails to read fails the test, but decoding still runs.
    EXPECT_EQ(ffactions::read_block(block.bytes, storage), serialization::StorageNamed::InMemStorageSpace::read_error::none);
    ffactions::agent_request_t r;
    ffactions::decode(storage, r);
    out.push_back({r.request_id, platform::utf16_to_utf8(r.manifest_name), r.current_form, r.profile_index});
  }
  return out;
}

// The page is recognized by the recognizer and page state cache the component uses, and the
// fill-in starts an operation on the document as the Agent link does.
class QuickLinkFillIn : public controls::fixture::model_test_t {
 protected:
  // Wires recognition, the service and the Agent sender over the fixture's tracker and recording
  // channel.
  QuickLinkFillIn() {
    recognition::recognizer_sources_t sources;
    // The source reads manifests by reference, so each row can refill the vector after
    // construction.
    sources.manifests = std::make_shared<source_t>(manifests);
    sources.chooser = chooser;
    // The page state cache keys its entries by the tracker's document IDs, so a document must be
    // known to the tracker before recognition caches anything for it.
    recognizer = std::make_shared<recognition::page_recognizer_t>(
        std::make_shared<recognition::CPageStateCache>(
            [this](nsISupports* d, bool report) { return documents.document_id(d, report); }),
        sources);
    // No record lookup is given: fill-in only reads profiles already pending on documents.
    service = std::make_unique<quick_links_service_t>(nullptr, documents);
    windows->live = {kTarget, kAgent};
    // Connected so requests can go out; WithoutAMessageWindowNothingGoesOut disconnects it.
    sender.connect(kTarget, kAgent);
  }
  // Leaves no document active before the tracker and the rest are destroyed.
  ~QuickLinkFillIn() override { documents.clear_active_document(); }

  // Activation as the component runs it: an ID, recognition into the cache, the fill-in.
  void activate(const docmodel::page_t& page, bool recognize = true) {
    // Activation first gives the document its ID, then recognition fills the page state cache,
    // then the fill-in reads that state; recognize=false leaves the cache without a state for the
    // page.
    nsCOMPtr<nsIDOMDocument> doc = page.document();
    ASSERT_TRUE(documents.activate(doc));
    if (recognize) recognizer->update_page_state(doc);
    service->fill_in_at_activation(doc, *recognizer, agent_requests);
  }
  // The fill-in requests that went out to the Agent, decoded.
  std::vector<request_t> sent() const { return sent_requests(*channel); }

  // Builds a fixed_manifests_t over the held vector on every call, so manifests pushed after
  // construction are seen.
  class source_t final : public recognition::manifest_source_t {
   public:
    explicit source_t(std::vector<manifests::manifest>& held) : held_(held) {}
    std::vector<manifests::manifest> load_for_address(std::u16string_view address) override {
      return recognition::fixed_manifests_t(held_).load_for_address(address);
    }

   private:
    // Refers to the fixture's vector, which outlives the recognizer that holds the source.
    std::vector<manifests::manifest>& held_;
  };

  std::vector<manifests::manifest> manifests;
  std::shared_ptr<recognition::fixture::fixed_choice_t> chooser = std::make_shared<recognition::fixture::fixed_choice_t>();
  documents::document_tracker_t documents;
  std::shared_ptr<recognition::page_recognizer_t> recognizer;
  std::unique_ptr<quick_links_service_t> service;
  // The Agent link's part the fill-in goes out through, over a recording channel.
  std::shared_ptr<qvtest::fake_channel_t> channel = std::make_shared<qvtest::fake_channel_t>();
  std::shared_ptr<qvtest::fake_windows_t> windows = std::make_shared<qvtest::fake_windows_t>();
  // Sends through the recording channel and checks handles against windows.
  ffagent_window::agent_sender_t sender{*channel, *windows};
  // Starts operations on the tracker's documents and sends the requests through sender.
  handlers::agent_requests_t agent_requests{documents, sender};
};

using recognition::fixture::login_form;
using recognition::fixture::login_page;
using recognition::fixture::manifest_of;

TEST_F(QuickLinkFillIn, ByWhatTheActivationFinds) {
  // Each row sets up one activation; pending 12 is recorded on the document first unless the row
  // sets 0.
  struct row_t {
    const char* what;
    std::uint32_t pending = 12;           // recorded before the activation (0: none)
    const char16_t* page_attribute = nullptr;  // what the page wrote into the attribute afterwards
    int forms = 1;                       // logon forms of the page in the manifests
    bool other_form = false;             // a manifest whose form is another site's
    bool recognize = true;               // recognition runs before the fill-in
    bool cancel = false;                 // the user cancels the choice among several forms
    bool busy = false;                   // another operation is under way for the document
    bool removal_fails = false;
    // Expected:
    bool request = false;
    bool kept = false;                   // the profile stays pending (record and attribute)
    std::vector<const char*> traced = {};
    std::vector<const char*> not_traced = {};
  };
  // Worked cases: a page-written attribute alone is no pending profile; an unreadable attribute
  // over the record still fills profile 12; without page state or a match, or with the choice
  // cancelled, 12 stays pending; busy drops 12 with no request; a failed removal keeps 12 and
  // calls nothing.
  const row_t rows[] = {
      {.what = "nothing pending", .pending = 0, .not_traced = {"quicklink_profileID", "null page state"}},
      {.what = "an attribute the page wrote is no pending profile", .pending = 0, .page_attribute = u"12",
       .not_traced = {"quicklink_profileID"}},
      {.what = "an unreadable attribute over a pending profile: the record decides", .page_attribute = u"abc",
       .request = true, .traced = {"profileID attribute changed by the page", "quicklink_profileID = c"}},
      {.what = "no page state", .recognize = false, .kept = true, .traced = {"null page state"}},
      {.what = "not recognized", .forms = 0, .other_form = true, .kept = true, .not_traced = {"null page state"}},
      {.what = "several forms, the choice cancelled", .forms = 2, .cancel = true, .kept = true},
      {.what = "recognized", .request = true, .traced = {"quicklink_profileID = c", "Fill-in SentOut [", "call_QVAgent"}},
      {.what = "several forms, one chosen", .forms = 2, .request = true, .traced = {"Fill-in SentOut ["}},
      {.what = "busy: the profile goes, no request", .busy = true, .traced = {"busy createmani"},
       .not_traced = {"Fill-in SentOut"}},
      {.what = "the attribute cannot be removed", .removal_fails = true, .kept = true,
       .traced = {"cannot remove profile ID"}, .not_traced = {"call_QVAgent"}},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row starts from an empty channel and an empty manifest list.
    channel->blocks.clear();
    manifests.clear();
    for (int i = 0; i < r.forms; ++i)
      manifests.push_back(manifest_of({login_form(kLoginUrl, "Site " + std::to_string(i))}, "m" + std::to_string(i) + ".xml"));
    if (r.other_form) manifests.push_back(manifest_of({login_form(kOtherUrl)}, "other.xml"));
    // The chooser picks the last matching form, which is why the expected manifest is
    // m(forms-1).xml; nullopt stands for a cancelled choice.
    chooser->pick = r.cancel ? std::nullopt : std::optional<std::size_t>(r.forms - 1);
    docmodel::page_t page = login_page(kLoginUrl);
    nsCOMPtr<nsIDOMDocument> doc = page.document();
    ASSERT_TRUE(documents.activate(doc));
    if (r.pending) {
      ASSERT_TRUE(documents.profile_ids().assign(doc, r.pending));
    }
    // The page writes the attribute after the record was made, so the record and the attribute can
    // disagree.
    if (r.page_attribute) dom::SetDocAttr(doc, kProfileIdAttribute, r.page_attribute);
    if (r.busy) {
      // An operation already under way makes the document busy for the fill-in.
      ASSERT_TRUE(documents.start_operation(doc, documents::op_createmani, {}, [](std::uint32_t) { return true; }));
    }
    // Every RemoveAttribute on this page fails from now on.
    if (r.removal_fails) page.inject(docmodel::fault_t{"nsIDOMElement::RemoveAttribute", NS_ERROR_FAILURE});

    tracecore::testing::capture_t trace;
    // The document is already active; activate runs the fill-in after recognition, or without it
    // when the row says so.
    activate(page, r.recognize);

    EXPECT_TRUE(trace.has('<', "CExtensionImpl::fillInQuickLink")) << trace.dump();
    ASSERT_EQ(sent().size(), r.request ? 1u : 0u) << trace.dump();
    if (r.request) {
      // The document's ID doubles as the request ID, so the Agent's answer finds the document
      // again.
      EXPECT_EQ(sent()[0].request_id, documents.document_id(doc)) << "the document's ID is the request ID";
      EXPECT_EQ(sent()[0].profile_index, 12) << "the pending profile is the profile index";
      EXPECT_EQ(sent()[0].manifest, "m" + std::to_string(r.forms - 1) + ".xml");
      // Sending leaves an op_preparefillindata operation on the document under the request ID.
      EXPECT_EQ(documents.lookup_operation(sent()[0].request_id, doc)->kind, documents::op_preparefillindata);
    }
    if (r.pending) {
      EXPECT_EQ(documents.profile_ids().find(doc), r.kept ? 12u : 0u);
      // Clears the removal fault so the attribute can be read for the check.
      page.clear_faults();
      EXPECT_EQ(dom::GetDocAttr(doc, kProfileIdAttribute), r.kept ? u"12" : u"");
    }
    for (const char* text : r.traced) EXPECT_TRUE(trace.contains(text)) << text << "\n" << trace.dump();
    for (const char* text : r.not_traced) EXPECT_FALSE(trace.contains(text)) << text << "\n" << trace.dump();
    // Unloading drops the document's record and operations before the next row.
    static_cast<void>(documents.unload(doc));
  }
}

// A profile stays pending while no manifest matches, and is used once the page is recognized at a
// later activation.
TEST_F(QuickLinkFillIn, ANotRecognizedPageFillsAtALaterActivation) {
  docmodel::page_t page = login_page(kLoginUrl);
  nsCOMPtr<nsIDOMDocument> doc = page.document();
  ASSERT_TRUE(documents.activate(doc));
  ASSERT_TRUE(documents.profile_ids().assign(doc, 5));
  // Only another site's form, so recognition runs but matches nothing.
  manifests.push_back(manifest_of({login_form(kOtherUrl)}, "other.xml"));
  tracecore::testing::capture_t trace;
  activate(page);
  EXPECT_TRUE(sent().empty());
  // A page state exists, so the null-state case is not what held the fill-in back.
  EXPECT_FALSE(trace.contains("null page state")) << "recognized nothing, but recognized:\n" << trace.dump();

  // The Agent's manifests changed; the tab is activated again.
  manifests.push_back(manifest_of({login_form(kLoginUrl)}, "site.xml"));
  activate(page);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].profile_index, 5);
  EXPECT_EQ(sent()[0].manifest, "site.xml");

  // Filled once: the next activation sends nothing more.
  documents.erase_operation(documents.document_id(doc));
  activate(page);
  // The profile was consumed by the fill-in, so nothing more goes out.
  EXPECT_EQ(sent().size(), 1u);
  static_cast<void>(documents.unload(doc));
}

TEST_F(QuickLinkFillIn, ANullDocumentDoesNothing) {
  tracecore::testing::capture_t trace;
  // A null document returns before any profile is read.
  service->fill_in_at_activation(nullptr, *recognizer, agent_requests);
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(trace.contains("quicklink_profileID")) << trace.dump();
}

// Without a message window (no Agent yet) the request cannot go out, and no operation is left
// that would hold the document busy.
TEST_F(QuickLinkFillIn, WithoutAMessageWindowNothingGoesOut) {
  manifests.push_back(manifest_of({login_form(kLoginUrl)}, "site.xml"));
  // With the sender disconnected the request cannot be sent.
  sender.disconnect();
  docmodel::page_t page = login_page(kLoginUrl);
  nsCOMPtr<nsIDOMDocument> doc = page.document();
  ASSERT_TRUE(documents.activate(doc));
  ASSERT_TRUE(documents.profile_ids().assign(doc, 3));
  recognizer->update_page_state(doc);
  service->fill_in_at_activation(doc, *recognizer, agent_requests);
  EXPECT_TRUE(sent().empty());
  // The operation the fill-in would have started is removed again when sending fails, so the
  // document is not left busy.
  EXPECT_FALSE(documents.operations().contains(documents.document_id(doc))) << "no operation left behind";
  static_cast<void>(documents.unload(doc));
}

// From the quick-link address to the fill-in request, as the browser's calls follow each other.
TEST(QuickLinkFlow, FromTheQuickLinkToTheFillInRequest) {
  // Builds each collaborator the way the service is wired, without the component around it.
  qvtest::scratch_folder_t folder;
  auto settings = std::make_shared<qvtest::memory_settings_t>();
  // A single record with no header line; it is read as number 2, as the first record of
  // kQuickLinks is.
  settings->values[u"quicklink_filename"] = qvtest::u16_path(folder.write(
      "ql.txt", std::string("url=") + kLoginUrl + "\r\nmanifest=c:\\m\\site.xml\r\nprofile=21\r\n"));
  qvtest::fixed_location_source_t source;
  manifests::locations::template_locations_t locations{source};
  documents::document_tracker_t documents;
  // The recognizer's manifests hold one login form for kLoginUrl, named "site.xml".
  auto recognizer = std::make_shared<recognition::page_recognizer_t>(
      std::make_shared<recognition::CPageStateCache>(
          [&](nsISupports* d, bool report) { return documents.document_id(d, report); }),
      recognition::recognizer_sources_t{.manifests = std::make_shared<recognition::fixed_manifests_t>(
                                            std::vector<manifests::manifest>{manifest_of({login_form(kLoginUrl)}, "site.xml")})});
  qvtest::fake_channel_t channel;
  qvtest::fake_windows_t windows;
  windows.live = {kTarget, kAgent};
  ffagent_window::agent_sender_t sender{channel, windows};
  // Connected, so the fill-in can go out over the channel.
  sender.connect(kTarget, kAgent);
  handlers::agent_requests_t agent_requests{documents, sender};
  // make_quick_links uses the process-wide registry of issued links.
  auto links = make_quick_links(store_records(settings, locations), documents);
  {
    xpcom::ns_string_t quick_link(u"chrome://qv/ql#id=2"), site;
    // Issues the link, so the load below leaves profile 21 pending.
    links->to_profile_link(quick_link, site);
    ASSERT_EQ(site.utf8(), std::string(kLoginUrl) + "?qvprofileid=21");

    docmodel::page_t page = login_page(kLoginUrl);
    xpcom::ns_string_t stripped;
    PRInt32 found = 0;
    // Strips the parameter and, the link having been issued above, records 21 on the document.
    links->on_profile_link(page.document(), site, stripped, &found);
    EXPECT_EQ(stripped.utf8(), kLoginUrl);
    EXPECT_EQ(found, 1);

    nsCOMPtr<nsIDOMDocument> doc = page.document();
    // The document must be active, and so known to the tracker, before recognition caches its page
    // state.
    ASSERT_TRUE(documents.activate(doc));
    recognizer->update_page_state(doc);
    links->fill_in_at_activation(doc, *recognizer, agent_requests);
    const std::vector<request_t> requests = sent_requests(channel);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].profile_index, 21);
    EXPECT_EQ(requests[0].manifest, "site.xml");
    // The fill-in consumed the pending profile.
    EXPECT_EQ(documents.profile_ids().find(doc), 0u);
    // Leaves no document active before the page goes out of scope.
    documents.clear_active_document();
    static_cast<void>(documents.unload(doc));
  }
}

}  // namespace
}  // namespace qvext::quicklinks
