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
#include "include_extension/recognition/recognition_fixture.h"
#include "tracecore/test_sink.h"
#include "xpcom/ns_string.h"
#include "xpcom/test_object.h"

namespace qvext::quicklinks {
namespace {

using recognition::fixture::login_form;
using recognition::fixture::login_page;
using recognition::fixture::manifest_of;

constexpr char kUrl[] = "https://login.example.com/signin";

struct request_t {
  std::uint32_t request_id = 0;
  std::string manifest;
  std::int32_t profile_index = 0;
};

class ComponentQuickLinks : public controls::fixture::model_test_t {
 protected:
  void SetUp() override {
    CExtensionImpl::options_t options;
    options.bind_services = [this](extension_services_t& services, documents::document_tracker_t& documents) {
      recognition::add_recognition(
          services, [&documents](nsISupports* d, bool report) { return documents.document_id(d, report); },
          {.manifests = std::make_shared<recognition::fixed_manifests_t>(
               std::vector<manifests::manifest>{manifest_of({login_form(kUrl)}, "example.xml")})});
      quicklink_fillin_t fillin;
      fillin.recognized_manifest =
          recognized_manifest_of(services.recognition);
      fillin.start_fillin = [this, &documents](nsISupports* document, const manifests::manifest& m, std::int32_t profile) {
        return documents.start_operation(document, documents::op_preparefillindata, m, [&](std::uint32_t id) {
          requests.push_back({id, m.filename, profile});
          return true;
        });
      };
      auto records = [](std::int32_t number) {
        manifests::quicklinks::quicklink_info_t info;
        if (number == 2) info = {true, kUrl, "c:\\m\\example.xml", 33};
        return info;
      };
      services.quick_links = make_quick_links(records, documents, std::move(fillin));
    };
    ext_ = new CExtensionImpl(std::move(options));
    ext_->set_agent_present(true);
  }
  void TearDown() override { ext_ = nullptr; }

  std::vector<request_t> requests;
  nsCOMPtr<CExtensionImpl> ext_;
  nsCOMPtr<nsIDOMEventTarget> browser_{new xpcom_test::counted_t};
};

TEST_F(ComponentQuickLinks, FromTheQuickLinkToTheFillInAtActivation) {
  docmodel::page_t page = login_page(kUrl);
  xpcom::ns_string_t quick_link(u"chrome://qv/ql#id=2"), site, stripped;
  ASSERT_EQ(ext_->QuickLinkToProfileLink(quick_link, site), NS_OK);
  ASSERT_EQ(site.utf8(), std::string(kUrl) + "?qvprofileid=33");

  PRInt32 found = 0;
  tracecore::testing::capture_t trace;
  ASSERT_EQ(ext_->OnProfileLink(page.document(), 0, site, stripped, &found), NS_OK);
  EXPECT_EQ(stripped.utf8(), kUrl);
  EXPECT_EQ(found, 1);
  EXPECT_TRUE(trace.has('<', "Mozilla::OnProfileLink"));
  EXPECT_EQ(dom::GetDocAttr(page.document(), documents::kProfileIdAttribute), u"33");

  ASSERT_EQ(ext_->OnActivate(browser_, page.document(), 0), NS_OK);
  ASSERT_EQ(requests.size(), 1u) << trace.dump();
  EXPECT_EQ(requests[0].request_id, ext_->documents().document_id(page.document()));
  EXPECT_EQ(requests[0].profile_index, 33);
  EXPECT_EQ(requests[0].manifest, "example.xml");
  EXPECT_EQ(dom::GetDocAttr(page.document(), documents::kProfileIdAttribute), u"");

  // A second activation of the tab fills nothing more.
  ASSERT_EQ(ext_->OnDeactivate(0), NS_OK);
  ASSERT_EQ(ext_->OnActivate(browser_, page.document(), 0), NS_OK);
  EXPECT_EQ(requests.size(), 1u);
  ASSERT_EQ(ext_->OnUnload(browser_, page.document(), 0), NS_OK);
}

TEST_F(ComponentQuickLinks, AProfileLinkThePageMadeUpFillsNothing) {
  docmodel::page_t page = login_page(kUrl);
  xpcom::ns_string_t planted(u"https://login.example.com/signin?qvprofileid=33"), stripped;
  PRInt32 found = 0;
  tracecore::testing::capture_t trace;
  ASSERT_EQ(ext_->OnProfileLink(page.document(), 0, planted, stripped, &found), NS_OK);
  EXPECT_EQ(stripped.utf8(), kUrl);
  EXPECT_EQ(found, 1);
  ASSERT_EQ(ext_->OnActivate(browser_, page.document(), 0), NS_OK);
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(trace.contains("profile link not issued here: ignored")) << trace.dump();
  ASSERT_EQ(ext_->OnUnload(browser_, page.document(), 0), NS_OK);
}

// The component's own collaborators: quick links read the installation's quick-link file (none
// here), and fill in from recognition's page states.
TEST(ComponentWiring, TheComponentHasQuickLinks) {
  CExtensionImpl::options_t options = qvagentclient::component_options();
  extension_services_t seen;
  auto bind = options.bind_services;
  options.bind_services = [&](extension_services_t& services, documents::document_tracker_t& documents) {
    bind(services, documents);
    seen = services;
  };
  nsCOMPtr<CExtensionImpl> component = new CExtensionImpl(std::move(options));
  ASSERT_NE(dynamic_cast<quick_links_service_t*>(seen.quick_links.get()), nullptr);
  seen = {};
  xpcom::ns_string_t quick_link(u"chrome://qv/ql#id=2"), site(u"not written");
  tracecore::testing::capture_t trace;
  ASSERT_EQ(component->QuickLinkToProfileLink(quick_link, site), NS_OK);
  EXPECT_EQ(site.utf8(), "");
  EXPECT_TRUE(trace.has('<', "get_quicklinkinfo")) << trace.dump();
  EXPECT_TRUE(trace.contains("Failed to convert QL # = 2")) << trace.dump();
  component = nullptr;
}

}  // namespace
}  // namespace qvext::quicklinks
