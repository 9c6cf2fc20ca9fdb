// Bad and oversized input ends with a result or a failure in bounded time and memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "manifest/attribute_tables.h"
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

namespace {

struct extra_case {
  const char* what;
  int attributes;  // unknown attributes per options element
  int elements;    // options elements in the form, each with the same names and new values
};

// A form whose options carry many attributes without a member of their own.
std::string unknown_options_xml(const extra_case& c) {
  std::string xml = "<manifest><forms><form>";
  for (int e = 0; e < c.elements; ++e) {
    xml += "<options autoprompt=\"1\"";
    for (int i = 0; i < c.attributes; ++i)
      xml += " x" + std::to_string(i) + "=\"v" + std::to_string(i) + "." + std::to_string(e) + "\"";
    xml += "/>";
  }
  xml += "<fields><field dbname=\"u\"/></fields></form></forms></manifest>";
  return xml;
}

}  // namespace

TEST(ManifestHardening, UnknownOptionsAttributesLoadAndWriteBackInLinearWork) {
  const extra_case cases[] = {
      {.what = "120,000 attributes on one element", .attributes = 120000, .elements = 1},
      {.what = "the same 30,000 names on four elements", .attributes = 30000, .elements = 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string xml = unknown_options_xml(c);
    const std::uint64_t before = extra_name_comparisons();
    manifest m;
    ASSERT_TRUE(loadM_properlyS("extra", xml, m));
    const std::string out = write_manifest(m);
    const std::uint64_t work = extra_name_comparisons() - before;
    // Each attribute is looked up a bounded number of times on the way in and on the way out.
    EXPECT_LE(work, 4u * std::uint64_t(c.attributes) * std::uint64_t(c.elements)) << "comparisons: " << work;

    // One line per name, in first-seen order, with the value of the last element.
    const auto& extra = m.forms.at(0).options.extra;
    const std::string last = "." + std::to_string(c.elements - 1);
    EXPECT_TRUE(extra.starts_with("x0=v0" + last + "\nx1=v1" + last + "\n"));
    EXPECT_TRUE(extra.ends_with("\nx" + std::to_string(c.attributes - 1) + "=v" + std::to_string(c.attributes - 1) + last));
    EXPECT_EQ(std::count(extra.begin(), extra.end(), '\n'), c.attributes - 1);
    EXPECT_NE(out.find("\t\t\t\tx" + std::to_string(c.attributes - 1) + "=\"v" + std::to_string(c.attributes - 1) + last + "\"\n"),
              std::string::npos);

    // Reading what was written gives the same manifest, and writing it again the same bytes.
    manifest again;
    ASSERT_TRUE(loadM_properlyS("extra", out, again));
    EXPECT_EQ(again.forms.at(0).options.extra, extra);
    EXPECT_EQ(write_manifest(again), out);
  }
}
