// Recognition wired into the component: activation recognizes the page into the cache, the
// feedback decision picks the icon's mode and the page queries answer from the stored state;
// unload erases the entry. Runs CExtensionImpl built from the component's own seams, with the
// icon recorded and the manifests held by the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "component/module.h"
#include "testing/recording_display.h"
#include "include_extension/ExtensionImpl.h"
#include "include_extension/recognition/recognition_sources.h"
#include "platform/utf.h"
#include "recognition_fixture.h"
#include "tracecore/test_sink.h"
#include "xpcom/test_object.h"

namespace qvext::recognition {
namespace {

using fixture::login_form;
using fixture::login_page;
using fixture::manifest_of;

constexpr char kUrl[] = "https://login.example.com/signin";

// What the icon was told.

class Activation : public controls::fixture::model_test_t {
 protected:
  void SetUp() override {
    qvext::window_seams_t seams = qvagentclient::component_seams();
    seams.display = feedback_;
    seams.recognition.manifests = std::make_shared<fixed_manifests_t>(
        std::vector<manifests::manifest>{manifest_of({login_form(kUrl)}, "example.xml")});
    ext_ = new CExtensionImpl(std::move(seams));
    ext_->set_agent_present(true);
  }
  void TearDown() override { ext_ = nullptr; }
  CPageStateCache& cache() { return ext_->window().page_states(); }

  std::shared_ptr<qvtest::recording_display_t> feedback_ = std::make_shared<qvtest::recording_display_t>();
  nsCOMPtr<CExtensionImpl> ext_;
  nsCOMPtr<nsIDOMEventTarget> browser_{new xpcom_test::counted_t};
};

TEST_F(Activation, ATrainedPageShowsTheIconAndAnswersThePageQueries) {
  docmodel::page_t page = login_page(kUrl);
  ASSERT_EQ(ext_->OnActivate(browser_, page.document(), 0), NS_OK);
  EXPECT_EQ(feedback_->calls, (std::vector<std::string>{"hide", "show example.com mode 0"}));
  nsCOMPtr<nsIDOMDocument> active = ext_->documents().getActiveDocument();
  EXPECT_TRUE(cache().page_is_trained(active));
  EXPECT_TRUE(cache().page_is_good_for_logon(active));
  EXPECT_FALSE(cache().screen_is_password_change(active));

  tracecore::testing::capture_t trace;
  ASSERT_EQ(ext_->OnUnload(browser_, page.document(), 0), NS_OK);
  EXPECT_FALSE(cache().page_is_trained(page.document()));
  EXPECT_EQ(cache().size(), 0u) << "unload erased the entry";
}

TEST_F(Activation, AnUntrainedLogonPageAsksForTrainingAndAnotherTabKeepsItsState) {
  docmodel::page_t trained = login_page(kUrl);
  docmodel::page_t other = login_page("https://www.example.org/login");
  ASSERT_EQ(ext_->OnActivate(browser_, trained.document(), 0), NS_OK);
  feedback_->calls.clear();
  ASSERT_EQ(ext_->OnActivate(browser_, other.document(), 0), NS_OK);
  EXPECT_EQ(feedback_->calls, (std::vector<std::string>{"hide", "show example.org mode 1"}));
  EXPECT_EQ(cache().size(), 2u) << "the first tab's state stays";
  page_state_t first;
  EXPECT_TRUE(cache().cached_state(trained.document(), first, false));
  EXPECT_EQ(first.recognized.size(), 1u);
}

// The component exactly as the module builds it recognizes over its own manifest source (here:
// none installed).
TEST_F(Activation, TheComponentRecognizesWithItsOwnCollaborators) {
  qvext::window_seams_t seams = qvagentclient::component_seams();
  nsCOMPtr<CExtensionImpl> component = new CExtensionImpl(std::move(seams));
  component->set_agent_present(true);
  docmodel::page_t page = login_page(kUrl);
  tracecore::testing::capture_t trace;
  ASSERT_EQ(component->OnActivate(browser_, page.document(), 0), NS_OK);
  EXPECT_TRUE(trace.contains("nothing loaded")) << trace.dump();
  EXPECT_EQ(component->window().page_states().size(), 0u) << "nothing recognized, nothing stored";
  component = nullptr;
}

}  // namespace
}  // namespace qvext::recognition
