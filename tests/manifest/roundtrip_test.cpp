#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "manifest/model.h"
#include "manifest/writer.h"
#include "manifest_generator.h"
#include "manifest_test_util.h"
#include "platform/platform.h"

using namespace manifests;

namespace {

// What the writer canonicalises rather than carries over: empty fields are left out, and a
// plain caption with stars goes out as a wildcard pattern.
bool writer_canonicalises(const manifest& m) {
  for (const form& f : m.forms) {
    if (f.detection.captionkind == 0 && f.detection.caption.find('*') != std::string::npos) return true;
    for (const field& x : f.fields)
      if (is_empty(x)) return true;
  }
  return false;
}

// Write, read, write again: the same bytes, and (unless the writer canonicalised something)
// the same manifest.
// Returns whether the manifests were compared.
bool check_round_trip(manifest& m, const std::string& name, const std::string& what) {
  SCOPED_TRACE(what);
  bool canonical = !writer_canonicalises(m);
  std::string first = write_manifest(m);
  manifest again;
  EXPECT_TRUE(loadM_properlyS(name, first, again)) << first;
  std::string second = write_manifest(again);
  EXPECT_EQ(first, second);
  EXPECT_EQ(m.processes, again.processes) << "the process tree goes back to the Agent whole\n" << first;
  if (canonical) {
    EXPECT_TRUE(equal_manifest(m, again)) << first;
    EXPECT_EQ(m.alien, again.alien);
  }
  return canonical;
}

std::vector<std::filesystem::path> fixture_files() {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(std::string(QV_FIXTURES_DIR) + "/manifests"))
    if (e.path().extension() == ".xml") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

TEST(ManifestRoundTrip, Fixtures) {
  auto files = fixture_files();
  ASSERT_GE(files.size(), 10u);
  for (const auto& file : files) {
    for (const char* prefix : {"", "alien|"}) {
      manifest m;
      std::string name = prefix + file.string();
      ASSERT_TRUE(loadM_properly(name, m)) << name;
      EXPECT_FALSE(writer_canonicalises(m)) << name << ": fixtures are written in their canonical form";
      check_round_trip(m, name, name);
    }
  }
}

TEST(ManifestRoundTrip, GeneratedManifests) {
  int compared = 0;
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    manifest_test::generator_t gen(seed);
    manifest built = gen.manifest();
    const char* name = seed % 3 == 0 ? "alien|gen.xml" : "gen.xml";
    // What the reader accepts: the generated manifest after one trip through the text.
    std::string text = write_manifest(built);
    manifest accepted;
    ASSERT_TRUE(loadM_properlyS(name, text, accepted)) << "seed " << seed << "\n" << text;
    compared += check_round_trip(accepted, name, "seed " + std::to_string(seed));
  }
  // Most generated manifests are compared member by member, not only byte by byte.
  EXPECT_GT(compared, 200);
}

TEST(ManifestRoundTrip, FixtureDetails) {
  manifest m;
  ASSERT_TRUE(loadM_properly(manifest_test::fixture("link_to_username.xml"), m));
  std::string xml = write_manifest(m);
  manifest r = manifest_test::load(xml);
  // The password-change form's first field keeps its link to the user name, not the password.
  EXPECT_EQ(r.forms[1].fields[0].refid, r.forms[0].fields[0].fieldid);
  EXPECT_EQ(r.forms[1].fields[1].refid, r.forms[0].fields[1].fieldid);

  ASSERT_TRUE(loadM_properly(manifest_test::fixture("wildcard_captions.xml"), m));
  EXPECT_EQ(m.forms[0].detection.caption, "*Sign in to Ledger: Desktop");
  EXPECT_EQ(m.forms[1].detection.caption, "*Change password ^ Ledger*");
  EXPECT_EQ(m.forms[2].detection.captionkind, 2);
  EXPECT_EQ(m.forms[2].fcontext, (fcontext{0, 7, 0}));
  EXPECT_EQ(m.forms[0].detection.processname, "%ProgramFiles%\\Ledger\\ledger.exe");

  ASSERT_TRUE(loadM_properly(manifest_test::fixture("missing_link.xml"), m));
  EXPECT_EQ(m.refstatus, 2);
  r = manifest_test::load(write_manifest(m));
  EXPECT_EQ(r.forms[0].fields[2].rfieldform, 4) << "the link to the missing form stays a link to that form";
  EXPECT_EQ(r.forms[0].fields[3].rfieldform, -2);

  ASSERT_TRUE(loadM_properly("alien|" + manifest_test::fixture("alien_partner.xml"), m));
  EXPECT_TRUE(m.alien);
  EXPECT_TRUE(m.forms[0].detection.web_checkurl) << "a literal URL asks for the check";
  EXPECT_FALSE(m.forms[1].detection.web_checkurl) << "a pattern whose option bit 1 is clear does not";
  ASSERT_TRUE(loadM_properly(manifest_test::fixture("alien_partner.xml"), m));
  EXPECT_TRUE(m.forms[1].detection.web_checkurl);
}
