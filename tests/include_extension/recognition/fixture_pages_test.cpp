// The fixture pages (snapshots of real pages with the layout a real engine computed) against
// the manifests written for them: each logon page is recognized by its own manifest, with and
// without the address check, and by no other page's manifest.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "docmodel/snapshot.h"
#include "manifest/reader.h"
#include "recognition_fixture.h"

namespace qvext::recognition {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = QV_FIXTURES_DIR;

// The pages that have a manifest of their own, by file stem.
const char* const kTrained[] = {"iframe-login", "nested-frames", "search-and-login", "table-login"};
// The pages that have none.
const char* const kUntrained[] = {"change-password", "mixed-controls"};

manifests::manifest load(const std::string& stem, bool check_address) {
  manifests::manifest m;
  EXPECT_TRUE(manifests::loadM_properly(kFixtures / "controls" / "manifests" / (stem + ".xml"), m)) << stem;
  for (manifests::form& f : m.forms) f.detection.web_checkurl = check_address;
  return m;
}

class FixturePages : public controls::fixture::model_test_t {
 protected:
  // The files of the manifests that recognize the page, each once.
  std::vector<std::string> recognizing(const std::string& page_stem, const std::vector<std::string>& manifest_stems,
                                       bool check_address, page_state_t* out = nullptr) {
    fixture::harness_t h;
    for (const std::string& stem : manifest_stems) h.manifests.push_back(load(stem, check_address));
    docmodel::page_t page = docmodel::load_snapshot(kFixtures / "pages" / (page_stem + ".xml"));
    nsCOMPtr<nsIDOMDocument> doc = h.activate(page);
    page_state_t state;
    h.recognizer().recognize_page(doc, state);
    std::vector<std::string> files;
    for (const candidate_t& c : state.recognized) {
      std::string file = fs::path(state.manifest_of(c).filename).stem().string();
      if (files.empty() || files.back() != file) files.push_back(file);
    }
    if (out) *out = state;
    return files;
  }
};

TEST_F(FixturePages, EachLogonPageIsRecognizedByItsOwnManifestOnly) {
  for (bool check_address : {false, true}) {
    for (const char* page : kTrained) {
      SCOPED_TRACE(std::string(page) + (check_address ? " with the address check" : " by fields alone"));
      EXPECT_EQ(recognizing(page, {page}, check_address), std::vector<std::string>{page});
      for (const char* other : kTrained) {
        if (std::string(other) == page) continue;
        SCOPED_TRACE(std::string("against the manifest of ") + other);
        EXPECT_TRUE(recognizing(page, {other}, check_address).empty());
      }
      // With every manifest loaded, as a lookup table for the site would give them.
      std::vector<std::string> all(std::begin(kTrained), std::end(kTrained));
      EXPECT_EQ(recognizing(page, all, check_address), std::vector<std::string>{page});
    }
  }
}

TEST_F(FixturePages, PagesWithoutManifestAreNotRecognized) {
  std::vector<std::string> all(std::begin(kTrained), std::end(kTrained));
  for (const char* page : kUntrained) {
    SCOPED_TRACE(page);
    page_state_t state;
    EXPECT_TRUE(recognizing(page, all, true, &state).empty());
    EXPECT_EQ(state.manifests.size(), all.size());
  }
}

TEST_F(FixturePages, ThePasswordChangePageIsTakenForOne) {
  fixture::harness_t h;
  for (const char* stem : kTrained) h.manifests.push_back(load(stem, true));
  docmodel::page_t page = docmodel::load_snapshot(kFixtures / "pages" / "change-password.xml");
  nsCOMPtr<nsIDOMDocument> doc = h.activate(page);
  const page_verdict_t verdict = h.recognizer().update_page_state(doc);
  EXPECT_EQ(verdict.recognized, 0u);
  EXPECT_TRUE(verdict.password_change);
  EXPECT_TRUE(h.cache().screen_is_password_change(doc));
  feedback_mode mode = feedback_mode(-1);  // not one of the modes: the decision sets it
  EXPECT_TRUE(h.recognizer().feedback_decision(doc, verdict, mode));
  EXPECT_EQ(mode, feedback_mode::password_change);
}

}  // namespace
}  // namespace qvext::recognition
