// Bad and oversized input ends with a result or a failure in bounded time and memory.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "manifest_test_util.h"
#include "platform/platform.h"
#include "tracecore/test_sink.h"

using namespace manifests;
using tracecore::testing::capture_t;

namespace {

bool under_wine() { return platform::get_env("WINELOADERNOEXEC").has_value() || platform::get_env("WINEPREFIX").has_value(); }

std::string field_xml(int i) {
  return "<field displayname=\"Field " + std::to_string(i) + "\" type=\"edit\" dbname=\"{5B1D1F58-8E1A-4C8B-9B6E-" +
         std::to_string(100000000000 + i) + "}\" path_ext=\"[sid]1:login:f" + std::to_string(i) +
         ":text\" value=\"%41%0a\" useit=\"1\"/>\n";
}

}  // namespace

TEST(ManifestHardening, HugeAttribute) {
  std::string value(16 << 20, 'x');
  std::string xml = "<manifest><forms><form><fields><field displayname=\"" + value + "\" value=\"" + value +
                    "\"/></fields></form></forms></manifest>";
  manifest m;
  ASSERT_TRUE(loadM_properlyS("big", xml, m));
  EXPECT_EQ(m.forms[0].fields[0].displayname.size(), value.size());
  EXPECT_EQ(m.forms[0].fields[0].value.value.size(), value.size());
}

TEST(ManifestHardening, DeepNesting) {
  const int depth = 200000;
  std::string xml = "<manifest>";
  for (int i = 0; i < depth; ++i) xml += "<x>";
  for (int i = 0; i < depth; ++i) xml += "</x>";
  xml += "<forms><form><detection web_murl=\"u\"/></form></forms></manifest>";
  manifest m;
  ASSERT_TRUE(loadM_properlyS("deep", xml, m));
  ASSERT_EQ(m.forms.size(), 1u) << "the nested unknown elements are skipped without disturbing the rest";
  EXPECT_EQ(m.forms[0].detection.web_murl, "u");
}

TEST(ManifestHardening, EntityExpansionBombIsRefused) {
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE manifest [\n<!ENTITY a0 \"0123456789\">\n";
  for (int i = 1; i <= 12; ++i)
    xml += "<!ENTITY a" + std::to_string(i) + " \"" + [&] {
      std::string s;
      for (int k = 0; k < 10; ++k) s += "&a" + std::to_string(i - 1) + ";";
      return s;
    }() + "\">\n";
  xml += "]>\n<manifest><descriptor id=\"&a12;\"/></manifest>";
  capture_t trace;
  manifest m;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(loadM_properlyS("bomb", xml, m));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(trace.contains("loadM_properlyS: ")) << trace.dump();
  EXPECT_LT(m.id.size(), 100u << 20);
}

TEST(ManifestHardening, ExternalEntitiesAreNotFetched) {
  manifest_test::scratch_dir_t dir("extent");
  auto secret = dir.write("secret.txt", "SECRET");
  std::string xml = "<!DOCTYPE manifest [<!ENTITY s SYSTEM \"" + secret.string() +
                    "\">]>\n<manifest><descriptor id=\"x\"/><forms>&s;<form/></forms></manifest>";
  manifest m;
  EXPECT_TRUE(loadM_properlyS("ext", xml, m));
  EXPECT_EQ(m.id, "x");
  EXPECT_EQ(m.forms.size(), 1u);
  std::string in_attr = "<!DOCTYPE manifest [<!ENTITY s SYSTEM \"" + secret.string() +
                        "\">]>\n<manifest><descriptor id=\"&s;\"/></manifest>";
  EXPECT_FALSE(loadM_properlyS("ext", in_attr, m));
}

TEST(ManifestHardening, EveryPrefixOfAManifestLoadsOrFails) {
  auto text = platform::read_file(manifest_test::fixture("logon_pchange.xml"));
  ASSERT_TRUE(text);
  int loaded = 0;
  for (std::size_t n = 0; n <= text->size(); ++n) {
    manifest m;
    if (loadM_properlyS("cut", std::string_view(*text).substr(0, n), m)) {
      ++loaded;
      std::string again = write_manifest(m);
      manifest r;
      EXPECT_TRUE(again.empty() || loadM_properlyS("cut", again, r)) << n;
    }
  }
  EXPECT_GT(loaded, 0);
}

TEST(ManifestHardening, FiftyMegabyteManifest) {
  // Built at run time: about 50 MB of forms and fields.
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest><descriptor id=\"big\"/><forms>\n";
  int fields = 0, forms = 0;
  while (xml.size() < (50u << 20)) {
    xml += "<form><detection web_murl=\"https://big.example.com/f" + std::to_string(forms) + "\"/><fields>\n";
    for (int i = 0; i < 100; ++i) xml += field_xml(fields++);
    xml += "</fields></form>\n";
    ++forms;
  }
  xml += "</forms></manifest>\n";
  manifest_test::scratch_dir_t dir("big");
  auto path = dir.write("big.xml", xml);
  xml.clear();
  xml.shrink_to_fit();

  manifest m;
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(loadM_properly(path, m));
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(int(m.forms.size()), forms);
  EXPECT_EQ(m.forms.back().fields.back().value.value, "%41\n");
  std::string out = write_manifest(m);
  EXPECT_GT(out.size(), 50u << 20);
  EXPECT_LT(took, std::chrono::seconds(under_wine() ? 60 : 20));
}

TEST(ManifestHardening, ManyLinksLoadAndWriteInLinearTime) {
  // Every link looks up a form by number, a field by position or by identifier, or the first
  // password field of a form. Here the password field is the last of many, and many forms hold
  // links to a form that does not exist: each lookup must not walk the whole manifest again.
  const int n = 100000;
  std::string xml = "<manifest><forms>\n<form><fields>\n";
  for (int i = 0; i < n; ++i)
    xml += "<field dbname=\"f" + std::to_string(i) + "\"" + (i == n - 1 ? " password=\"1\"" : "") + "/>\n";
  xml += "</fields></form>\n<form><fcontext type=\"pchange\"/><fields>\n";
  for (int i = 0; i < n; ++i)
    xml += "<field dbname=\"l" + std::to_string(i) + "\" rfield=\"in\" rfieldindex=\"" +
           std::to_string(i % 2 ? n + 1 : n - 1) + "\"/>\n";
  xml += "</fields></form>\n";
  for (int i = 0; i < n; ++i)
    xml += "<form><fcontext name=\"" + std::to_string(i + 2) +
           "\"/><fields><field dbname=\"x\" rfield=\"in\" rfieldform=\"-7\" rfieldindex=\"0\"/></fields></form>\n";
  xml += "</forms></manifest>\n";

  manifest m;
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(loadM_properlyS("links", xml, m));
  std::string out = write_manifest(m);
  auto took = std::chrono::steady_clock::now() - start;
  const field& password = m.forms[0].fields.back();
  EXPECT_EQ(password.refcount, n);
  EXPECT_EQ(m.forms[1].fields[1].refid, password.fieldid) << "out of range: the first password field";
  EXPECT_EQ(m.forms[1].fields[1].rfieldindex, n - 1);
  EXPECT_EQ(m.refstatus, 2);
  EXPECT_NE(out.find("\t\t\t\t\trfieldindex=\"" + std::to_string(n - 1) + "\"\n"), std::string::npos);
  EXPECT_LT(took, std::chrono::seconds(under_wine() ? 60 : 20));
}
