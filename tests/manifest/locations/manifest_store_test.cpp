/*
 * Tests manifest_store_t over lookup tables built from real files. A fixture writes a scratch
 * folder of manifests, and build_lookup_table_from_folder scans it into an image plus a report for
 * each file. image_table_source_t then serves that image to manifest_store_t, which answers a URL
 * either with newline-joined names or by loading the matching manifests into a list. The store is
 * also given the folders it may open, so one image can be read both inside and outside them.
 * Captured traces show which path each call took.
 */
#include "manifest/locations/manifest_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "manifest/locations/lookup_table_builder.h"
#include "manifest/scratch_folder.h"
#include "platform/utf.h"
#include "tracecore/test_sink.h"

namespace {

using manifests::locations::build_lookup_table_from_folder;
using manifests::locations::image_table_source_t;
using manifests::locations::manifest_folders_t;
using manifests::locations::manifest_store_t;

// In C++20, path::u8string yields char8_t text, so it is copied into std::string before
// conversion.
std::u16string u16(const std::filesystem::path& p) {
  auto u8 = p.u8string();
  return platform::utf8_to_utf16(std::string(u8.begin(), u8.end()));
}

// The detection attributes are spliced in raw, so the caller must pass valid attribute text.
std::string manifest_xml(const std::string& detection) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest><descriptor id=\"x\"/><forms><form><detection " +
         detection + "/><fields><field type=\"edit\" dbname=\"u\" path_ext=\"[sid]1.0.1.2\"/></fields></form></forms></manifest>";
}

// A folder of manifests: two for example.com (one by a pattern), one for example.org, one
// foreign one for example.com, one that does not load and one without any address.
class ManifestFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write("bank.xml", manifest_xml("web_murl=\"https://login.example.com/signon\""));
    // A pattern-style address, which the build still lists under example.com.
    folder.write("shop.xml", manifest_xml("web_murl=\"[m0]:2:3:www^dot;example^dot;com/*\""));
    // Two addresses in one file, giving the keys example.org and example.net.
    folder.write("org.xml", manifest_xml("web_ourl=\"https://example.org/\" web_qurl=\"http://q.example.net/\""));
    // Truncated XML that does not load, so the build reports a problem for it.
    folder.write("broken.xml", "<manifest><forms>");
    // Detection by process name gives no web address and so no key.
    folder.write("app.xml", manifest_xml("processname=\"app.exe\""));
    folder.write("notes.txt", "not a manifest");
    // A file in the alien subfolder is reported as alien and named with the alien| prefix.
    folder.write("alien/partner.xml", manifest_xml("web_murl=\"https://partner.example.com/\""));
  }

  std::string names_for(const std::vector<std::uint8_t>& image, std::u16string_view url) {
    image_table_source_t source(image);
    // A fresh store on every call, allowed only the fixture folder, so no state carries from one
    // URL to the next.
    manifest_store_t store(source, own_folder());
    return platform::utf16_to_utf8(store.manifest_names_for_url(url));
  }

  // Builds the directory text the names are expected to start with: absolute, normalized and
  // ending in a native separator. For example, C:\tmp\x becomes C:\tmp\x\.
  std::string dir_text(const std::filesystem::path& p) {
    auto u8 = std::filesystem::absolute(p).lexically_normal().u8string();
    std::string d(u8.begin(), u8.end());
    if (d.back() != '/' && d.back() != '\\') d.push_back(static_cast<char>(std::filesystem::path::preferred_separator));
    return d;
  }

  manifest_folders_t own_folder() const { return {.folders = {u16(folder.path())}}; }

  qvtest::scratch_folder_t folder;
};

TEST_F(ManifestFolder, BuildListsEachManifestUnderItsDomains) {
  tracecore::testing::capture_t trace;
  auto built = build_lookup_table_from_folder(folder.path());
  // notes.txt is not counted, so six of the seven files written are reported.
  ASSERT_EQ(built.manifests.size(), 6u);
  struct expect_t {
    const char* file;
    std::vector<std::string> keys;
    bool alien;
    bool listed;
  };
  // Reports are in file-name order, with the subfolder's partner.xml last. Keys are the
  // registrable domains: login.example.com gives example.com and q.example.net gives example.net.
  // app.xml and broken.xml have no keys and carry a problem text.
  const expect_t expected[] = {
      {"app.xml", {}, false, false},          {"bank.xml", {"example.com"}, false, true},
      {"broken.xml", {}, false, false},       {"org.xml", {"example.org", "example.net"}, false, true},
      {"shop.xml", {"example.com"}, false, true}, {"partner.xml", {"example.com"}, true, true},
  };
  for (std::size_t i = 0; i < built.manifests.size(); ++i) {
    SCOPED_TRACE(expected[i].file);
    const auto& m = built.manifests[i];
    EXPECT_EQ(m.path.filename().string(), expected[i].file);
    EXPECT_EQ(m.keys, expected[i].keys);
    EXPECT_EQ(m.alien, expected[i].alien);
    EXPECT_EQ(m.problem.empty(), expected[i].listed) << m.problem;
  }
}

TEST_F(ManifestFolder, NamesForUrl) {
  auto image = build_lookup_table_from_folder(folder.path()).image;
  std::string own = dir_text(folder.path());
  std::string alien = dir_text(folder.path() / "alien");
  struct case_t {
    const char* what;
    std::u16string url;
    std::string names;
  };
  const case_t cases[] = {
      {.what = "two own and a foreign one, in file order",
       .url = u"https://www.example.com/login?x=1",
       .names = own + "bank.xml\n" + own + "shop.xml\nalien|" + alien + "partner.xml"},
      {.what = "the page URL's domain", .url = u"http://example.org", .names = own + "org.xml"},
      {.what = "the quick-link URL's domain", .url = u"http://a.b.example.net/", .names = own + "org.xml"},
      {.what = "a port makes another domain", .url = u"https://www.example.com:8443/", .names = ""},
      {.what = "nothing listed", .url = u"https://example.edu/", .names = ""},
  };
  tracecore::testing::capture_t trace;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    trace.clear();
    EXPECT_EQ(names_for(image, c.url), c.names);
    // Every lookup traces cached_url, including one that finds nothing.
    EXPECT_TRUE(trace.contains("cached_url"));
  }
}

TEST_F(ManifestFolder, LoadManifestsForUrl) {
  auto image = build_lookup_table_from_folder(folder.path()).image;
  image_table_source_t source(image);
  manifest_store_t store(source, own_folder());
  tracecore::testing::capture_t trace;

  // The list starts with three default entries, which shows that loading replaces the contents
  // rather than appending to them.
  std::vector<manifests::manifest> list(3);
  // Only the three example.com manifests match, in table order, and alien is set only on the one
  // from the subfolder.
  EXPECT_EQ(store.load_manifests_for_url(u"https://login.example.com/", list), 3u);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_FALSE(list[0].alien);
  EXPECT_TRUE(list[0].filename.ends_with("bank.xml"));
  EXPECT_TRUE(list[1].filename.ends_with("shop.xml"));
  EXPECT_TRUE(list[2].alien);
  EXPECT_TRUE(list[2].filename.ends_with("partner.xml"));
  EXPECT_TRUE(trace.contains("total loaded = 3"));

  // A listed file that has gone is skipped; the rest still load.
  std::filesystem::remove(folder.path() / "shop.xml");
  trace.clear();
  EXPECT_EQ(store.load_manifests_for_url(u"https://login.example.com/", list), 2u);
  EXPECT_TRUE(trace.contains("File problem [notfound]"));
  EXPECT_TRUE(trace.contains("total loaded = 2"));

  trace.clear();
  // With no names the store stops early: it traces nothing to load and never reaches the total
  // line, and the list is emptied.
  EXPECT_EQ(store.load_manifests_for_url(u"https://example.edu/", list), 0u);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(trace.contains("nothing to load"));
  EXPECT_FALSE(trace.contains("total loaded"));
}

// The same table with the folder no longer one of the manifest folders: every name is refused
// with a trace and none is opened (a file that has gone would otherwise show as a file problem).
TEST_F(ManifestFolder, NamesOutsideTheManifestFoldersAreRefusedWithoutBeingOpened) {
  auto image = build_lookup_table_from_folder(folder.path()).image;
  std::filesystem::remove(folder.path() / "shop.xml");
  image_table_source_t source(image);
  qvtest::scratch_folder_t elsewhere;
  // The image still lists the fixture folder, but this store may open only an unrelated scratch
  // folder.
  manifest_store_t store(source, {.folders = {u16(elsewhere.path())}});
  tracecore::testing::capture_t trace;

  std::vector<manifests::manifest> list;
  EXPECT_EQ(store.load_manifests_for_url(u"https://login.example.com/", list), 0u);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(trace.count("manifest refused (outside the manifest folders)"), 3u) << trace.dump();
  EXPECT_FALSE(trace.contains("File problem")) << trace.dump();
  // The total line appears even with zero, unlike the no-names case, because names were found.
  EXPECT_TRUE(trace.contains("total loaded = 0"));
}

class no_table_t final : public manifests::locations::lookup_table_source_t {
 public:
  // open always yields no view, so the store behaves as if no table is available.
  std::unique_ptr<manifests::locations::lookup_table_view_t> open() override { return nullptr; }
};

TEST(ManifestStore, NoTableNothingToLoad) {
  no_table_t source;
  manifest_store_t store(source, {});
  std::vector<manifests::manifest> list(2);
  tracecore::testing::capture_t trace;
  EXPECT_EQ(store.manifest_names_for_url(u"https://example.com/"), u"");
  // Without a table, loading clears the two-entry list and traces nothing to load.
  EXPECT_EQ(store.load_manifests_for_url(u"https://example.com/", list), 0u);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(trace.contains("nothing to load"));
}

TEST(ManifestStore, EmptyFolderGivesAnEmptyTable) {
  qvtest::scratch_folder_t empty;
  auto built = build_lookup_table_from_folder(empty.path());
  // An empty folder still builds an image the store can read; that image simply maps no URL to any
  // name.
  EXPECT_TRUE(built.manifests.empty());
  image_table_source_t source(built.image);
  manifest_store_t store(source, {});
  EXPECT_EQ(store.manifest_names_for_url(u"https://example.com/"), u"");
}

}  // namespace
