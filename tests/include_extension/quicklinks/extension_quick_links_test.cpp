// Quick links inside the component: the browser's calls in the order the extension makes them,
// on the documents CExtensionImpl tracks, and the component's own wiring of them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "component/module.h"
#include "include_extension/ExtensionImpl.h"
#include "include_extension/dom/Utils.h"
#include "include_extension/quicklinks/quick_links.h"
#include "agent/protocol/protocol_fakes.h"
#include "agent/storage/message_codec.h"
#include "include_extension/recognition/recognition_fixture.h"
#include "include_extension/window_fakes.h"
#include "platform/utf.h"
#include "tracecore/test_sink.h"
#include "xpcom/ns_string.h"
#include "xpcom/test_object.h"

namespace qvext::quicklinks {
namespace {

using recognition::fixture::login_form;
using recognition::fixture::login_page;
using recognition::fixture::manifest_of;

// Site address of record 2 and of the login page; it has neither query nor fragment, so the
// profile link appends "?qvprofileid=33" to it.
constexpr char kUrl[] = "https://login.example.com/signin";

// The fields of a decoded fill-in request that these tests check; request_id is compared with the
// document ID the tracker gave the page.
struct request_t {
  std::uint32_t request_id = 0;
  std::string manifest;
  std::int32_t profile_index = 0;
};

class ComponentQuickLinks : public controls::fixture::model_test_t {
 protected:
  void SetUp() override {
    // One manifest whose login form sits at kUrl; its name "example.xml" is what the fill-in
    // request must carry as its manifest.
    fakes_.manifests.push_back(manifest_of({login_form(kUrl)}, "example.xml"));
    // Record lookup by quick-link number: only number 2 yields a filled record, and any other
    // number gets a default-constructed quicklink_info_t.
    fakes_.records = [](std::int32_t number) {
      manifests::quicklinks::quicklink_info_t info;
      // The first field is set true, the site is kUrl, and the profile is 33; the manifest path
      // ends in the same file name as the manifest pushed above.
      if (number == 2) info = {true, kUrl, "c:\\m\\example.xml", 33};
      return info;
    };
    // Both handles must be live for start() to link the target window to the agent window.
    windows_->live = {kTarget, kAgent};
    // The component gets its collaborators from the seams built on fakes_ and windows_, so its
    // records, manifests and channel are the ones this fixture set up.
    ext_ = new CExtensionImpl(fakes_.seams(windows_));
    ext_->set_agent_present(true);
    // The message window the fill-in requests go out through.
    ASSERT_TRUE(ext_->window().start(kTarget, kAgent));
    // Drops whatever blocks went out while the window started, so requests() sees only what a test
    // itself sends.
    fakes_.channel->blocks.clear();
  }
  // The fill-in requests that went out, decoded.
  std::vector<request_t> requests() const {
    // Decodes each block of the recorded channel, in the order sent, that carries a fill-in
    // request.
    std::vector<request_t> out;
    for (const auto& block : fakes_.channel->blocks) {
      // Blocks with any other code are skipped, so other messages never count as requests.
      if (block.code != std::uint32_t(ffactions::block_fillin_request)) continue;
      serialization::StorageNamed::InMemStorageSpace::CInMemStorage storage;
      // A block that fails to read fails the test, but decoding still runs on whatever was read.
      EXPECT_EQ(ffactions::read_block(block.bytes, storage),
                serialization::StorageNamed::InMemStorageSpace::read_error::none);
      ffactions::agent_request_t r;
      ffactions::decode(storage, r);
      // The manifest name travels as UTF-16 and is converted so tests can compare it with plain
      // strings.
      out.push_back({r.request_id, platform::utf16_to_utf8(r.manifest_name), r.profile_index});
    }
    return out;
  }
  // Releases the component at the end of each test, before the fixture's other members are
  // destroyed.
  void TearDown() override { ext_ = nullptr; }

  static constexpr platform::window_handle_t kTarget = 0x100;
  static constexpr platform::window_handle_t kAgent = 0x200;
  qvtest::window_fakes_t fakes_;
  std::shared_ptr<qvtest::fake_windows_t> windows_ = std::make_shared<qvtest::fake_windows_t>();
  nsCOMPtr<CExtensionImpl> ext_;
  // Passed to OnActivate and OnUnload in the browser's place; it is only a reference-counted
  // object.
  nsCOMPtr<nsIDOMEventTarget> browser_{new xpcom_test::counted_t};
};

// Follows the browser's calls in order: quick link to profile link, the load that strips it, then
// the activation that sends the fill-in.
TEST_F(ComponentQuickLinks, FromTheQuickLinkToTheFillInAtActivation) {
  docmodel::page_t page = login_page(kUrl);
  // "#id=2" selects record 2; site receives the profile link and stripped receives the address
  // handed back after stripping.
  xpcom::ns_string_t quick_link(u"chrome://qv/ql#id=2"), site, stripped;
  ASSERT_EQ(ext_->QuickLinkToProfileLink(quick_link, site), NS_OK);
  // 33 is record 2's profile; "?" is the joiner because kUrl has no query.
  ASSERT_EQ(site.utf8(), std::string(kUrl) + "?qvprofileid=33");

  PRInt32 found = 0;
  tracecore::testing::capture_t trace;
  // The link was issued by the call just above, so OnProfileLink strips it, reports 1 in found,
  // and leaves profile 33 pending on the document.
  ASSERT_EQ(ext_->OnProfileLink(page.document(), 0, site, stripped, &found), NS_OK);
  EXPECT_EQ(stripped.utf8(), kUrl);
  EXPECT_EQ(found, 1);
  EXPECT_TRUE(trace.has('<', "Mozilla::OnProfileLink"));
  // The pending profile is mirrored into the document's profile-ID attribute, where the page can
  // see it.
  EXPECT_EQ(dom::GetDocAttr(page.document(), documents::kProfileIdAttribute), u"33");

  // The activation consumes the pending profile: one request goes out and the attribute is
  // removed, as the checks below show.
  ASSERT_EQ(ext_->OnActivate(browser_, page.document(), 0), NS_OK);
  // On failure the captured trace is printed to show why no request went out.
  ASSERT_EQ(requests().size(), 1u) << trace.dump();
  EXPECT_EQ(requests()[0].request_id, ext_->documents().document_id(page.document()));
  EXPECT_EQ(requests()[0].profile_index, 33);
  EXPECT_EQ(requests()[0].manifest, "example.xml");
  EXPECT_EQ(dom::GetDocAttr(page.document(), documents::kProfileIdAttribute), u"");

  // A second activation of the tab fills nothing more.
  ASSERT_EQ(ext_->OnDeactivate(0), NS_OK);
  // After the deactivation nothing is pending any more, so this activation sends no second
  // request.
  ASSERT_EQ(ext_->OnActivate(browser_, page.document(), 0), NS_OK);
  EXPECT_EQ(requests().size(), 1u);
  // Unloading ends the document's tracking before the page goes out of scope.
  ASSERT_EQ(ext_->OnUnload(browser_, page.document(), 0), NS_OK);
}

// The address arrives with the parameter already in it and was never issued by
// QuickLinkToProfileLink, so it is stripped and found but leaves no profile pending.
TEST_F(ComponentQuickLinks, AProfileLinkThePageMadeUpFillsNothing) {
  docmodel::page_t page = login_page(kUrl);
  xpcom::ns_string_t planted(u"https://login.example.com/signin?qvprofileid=33"), stripped;
  PRInt32 found = 0;
  tracecore::testing::capture_t trace;
  ASSERT_EQ(ext_->OnProfileLink(page.document(), 0, planted, stripped, &found), NS_OK);
  EXPECT_EQ(stripped.utf8(), kUrl);
  EXPECT_EQ(found, 1);
  // With no pending profile the activation has nothing to fill.
  ASSERT_EQ(ext_->OnActivate(browser_, page.document(), 0), NS_OK);
  EXPECT_TRUE(requests().empty());
  // The refusal is traced during OnProfileLink, as the trace captured before that call shows.
  EXPECT_TRUE(trace.contains("profile link not issued here: ignored")) << trace.dump();
  ASSERT_EQ(ext_->OnUnload(browser_, page.document(), 0), NS_OK);
}

// The component's own collaborators: quick links read the installation's quick-link file (none
// here), and fill in from recognition's page states.
TEST(ComponentWiring, TheComponentHasQuickLinks) {
  // Built from component_seams, the component reads the installation's quick-link settings, where
  // there is no file, so number 2 finds no record.
  nsCOMPtr<CExtensionImpl> component = new CExtensionImpl(qvagentclient::component_seams());
  // site is preset so the empty result below proves the call cleared it.
  xpcom::ns_string_t quick_link(u"chrome://qv/ql#id=2"), site(u"not written");
  tracecore::testing::capture_t trace;
  ASSERT_EQ(component->QuickLinkToProfileLink(quick_link, site), NS_OK);
  EXPECT_EQ(site.utf8(), "");
  // The record was still looked up, since "#id=2" parses to a number.
  EXPECT_TRUE(trace.has('<', "get_quicklinkinfo")) << trace.dump();
  EXPECT_TRUE(trace.contains("Failed to convert QL # = 2")) << trace.dump();
  // Releases the component while the trace capture is still alive.
  component = nullptr;
}

}  // namespace
}  // namespace qvext::quicklinks
