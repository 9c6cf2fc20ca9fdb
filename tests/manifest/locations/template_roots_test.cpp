/*
 * Tests how four template roots are computed from a location source and used to shorten paths for
 * display. compute_template_roots asks the source for environment variables, the local application
 * data shell folder and the binary directory. Each root it produces is a lower-cased directory
 * ending in its separator, paired with a fixed prefix, or an empty directory when its lookup
 * failed. shorten_path replaces a root found in a path with its prefix and lower-cases the result.
 * template_locations_t computes the roots once and keeps them. A fake source lets each test choose
 * which lookups succeed and count environment reads.
 */
#include "manifest/locations/template_roots.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/utf.h"
#include "tracecore/test_sink.h"

namespace {

using manifests::locations::bin_dir_read_t;
using manifests::locations::compute_template_roots;
using manifests::locations::env_read_t;
using manifests::locations::shell_folder_read_t;
using manifests::locations::shorten_path;
using manifests::locations::template_locations_t;

// Directories as a test sets them; counts how often each is asked for.
class fake_source_t final : public manifests::locations::location_source_t {
 public:
  // Values are keyed by exact name; a missing key acts as an unset variable.
  std::map<std::u16string, std::u16string> env;
  // By default the shell folder function is found but returns no folder.
  shell_folder_read_t folder{true, std::nullopt};
  // By default the product key is found, together with this binary directory.
  bin_dir_read_t bin{true, u"C:\\Program Files\\Corvantis\\Bin\\"};
  // Only environment calls are counted; the shell folder and binary directory lookups are not.
  int reads = 0;

  env_read_t environment(std::u16string_view name) override {
    ++reads;
    auto at = env.find(std::u16string(name));
    if (at == env.end()) return {std::nullopt, 203};  // ERROR_ENVVAR_NOT_FOUND
    return {at->second, 0};
  }
  shell_folder_read_t local_appdata_folder() override { return folder; }
  bin_dir_read_t bin_dir() override { return bin; }
};

// Sets the roaming, local and program-files variables; with LOCALAPPDATA present the shell folder
// is not needed.
fake_source_t usual_source() {
  fake_source_t s;
  s.env[u"APPDATA"] = u"C:\\Users\\Ann\\AppData\\Roaming";
  s.env[u"LOCALAPPDATA"] = u"C:\\Users\\Ann\\AppData\\Local";
  s.env[u"ProgramFiles"] = u"C:\\Program Files";
  return s;
}

std::string narrow(const std::u16string& s) { return platform::utf16_to_utf8(s); }

TEST(TemplateRoots, ShortenPath) {
  fake_source_t source = usual_source();
  auto roots = compute_template_roots(source);
  struct case_t {
    const char* what;
    std::u16string path;
    std::u16string shown;
  };
  const case_t cases[] = {
      {.what = "empty path", .path = u"", .shown = u""},
      {.what = "templates root, forward slashes after the roaming directory",
       .path = u"C:\\Users\\Ann\\AppData\\Roaming/Corvantis/ZEM/Templates/x.xml", .shown = u"zek::x.xml"},
      {.what = "templates root as written",
       .path = u"C:\\Users\\Ann\\AppData\\Roaming\\Corvantis\\ZEM\\Templates\\Bank.XML", .shown = u"zek::bank.xml"},
      {.what = "written entirely with forward slashes",
       .path = u"c:/users/ann/appdata/roaming/corvantis/zem/templates/sub/x.xml", .shown = u"zek::sub/x.xml"},
      {.what = "ZEM directory outside Templates",
       .path = u"C:\\Users\\Ann\\AppData\\Roaming\\Corvantis\\ZEM\\user\\a.xml", .shown = u"zem::user\\a.xml"},
      {.what = "local directory", .path = u"C:\\Users\\Ann\\AppData\\Local\\Corvantis\\ZEM\\a.xml",
       .shown = u"usr::a.xml"},
      {.what = "binary directory's templates",
       .path = u"C:\\Program Files\\Corvantis\\Bin\\Templates\\a.xml", .shown = u"dbg::a.xml"},
      {.what = "root found in the middle: the part before it stays",
       .path = u"alien|C:\\Users\\Ann\\AppData\\Roaming\\Corvantis\\ZEM\\Templates\\a.xml",
       .shown = u"alien|zek::a.xml"},
      {.what = "outside every root: lower case with uniform separators",
       .path = u"D:/Data\\Other/X.xml", .shown = u"d:/data/other/x.xml"},
      {.what = "no separator at all", .path = u"ABC", .shown = u"abc"},
      {.what = "Latin-1 capitals fold too", .path = u"C:\\\u00C4RGER\\\u00D7", .shown = u"c:\\\u00E4rger\\\u00D7"},
      {.what = "root text without the final separator is not a root",
       .path = u"C:\\Users\\Ann\\AppData\\Roaming\\Corvantis\\ZEM", .shown = u"c:\\users\\ann\\appdata\\roaming\\corvantis\\zem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(narrow(shorten_path(c.path, roots)), narrow(c.shown));
  }
}

TEST(TemplateRoots, SourcesAndFallbacks) {
  struct case_t {
    const char* what;
    fake_source_t source;
    std::u16string root[4];
    const char* traced = nullptr;
  };
  // s is taken by value, so each case gets its own modified copy of the usual source.
  auto without = [](std::initializer_list<std::u16string> names, fake_source_t s) {
    for (const auto& n : names) s.env.erase(n);
    return s;
  };
  fake_source_t shell = without({u"LOCALAPPDATA"}, usual_source());
  shell.folder = {true, u"D:\\Local"};
  fake_source_t no_shell = without({u"LOCALAPPDATA"}, usual_source());
  // Without the shell folder function, the third root stays empty and the missing function is
  // traced.
  no_shell.folder = {false, std::nullopt};
  fake_source_t no_key = usual_source();
  // Without the key, the fourth root falls back to ProgramFiles, which here gives the same
  // directory as the key did.
  no_key.bin = {false, std::nullopt};
  fake_source_t no_value = usual_source();
  // A key found without its value allows no fallback, so the fourth root is empty.
  no_value.bin = {true, std::nullopt};
  fake_source_t slashes = usual_source();
  // A trailing slash is kept and not doubled: C:/Roaming/ gives c:/roaming/.../templates/ with /
  // throughout.
  slashes.env[u"APPDATA"] = u"C:/Roaming/";

  const case_t cases[] = {
      {.what = "all four from the usual places",
       .source = usual_source(),
       .root = {u"c:\\users\\ann\\appdata\\roaming\\corvantis\\zem\\templates\\",
                u"c:\\users\\ann\\appdata\\roaming\\corvantis\\zem\\",
                u"c:\\users\\ann\\appdata\\local\\corvantis\\zem\\",
                u"c:\\program files\\corvantis\\bin\\templates\\"}},
      {.what = "no APPDATA: the first two are empty",
       .source = without({u"APPDATA"}, usual_source()),
       .root = {u"", u"", u"c:\\users\\ann\\appdata\\local\\corvantis\\zem\\",
                u"c:\\program files\\corvantis\\bin\\templates\\"},
       .traced = "failed to get appdata"},
      {.what = "no LOCALAPPDATA: the shell folder",
       .source = shell,
       .root = {u"c:\\users\\ann\\appdata\\roaming\\corvantis\\zem\\templates\\",
                u"c:\\users\\ann\\appdata\\roaming\\corvantis\\zem\\", u"d:\\local\\corvantis\\zem\\",
                u"c:\\program files\\corvantis\\bin\\templates\\"}},
      {.what = "no shell folder function",
       .source = no_shell,
       .root = {u"c:\\users\\ann\\appdata\\roaming\\corvantis\\zem\\templates\\",
                u"c:\\users\\ann\\appdata\\roaming\\corvantis\\zem\\", u"",
                u"c:\\program files\\corvantis\\bin\\templates\\"},
       .traced = "no SHGetFolderPath_"},
      {.what = "no product key: ProgramFiles",
       .source = no_key,
       .root = {u"c:\\users\\ann\\appdata\\roaming\\corvantis\\zem\\templates\\",
                u"c:\\users\\ann\\appdata\\roaming\\corvantis\\zem\\",
                u"c:\\users\\ann\\appdata\\local\\corvantis\\zem\\",
                u"c:\\program files\\corvantis\\bin\\templates\\"}},
      {.what = "key without the value: no fourth root",
       .source = no_value,
       .root = {u"c:\\users\\ann\\appdata\\roaming\\corvantis\\zem\\templates\\",
                u"c:\\users\\ann\\appdata\\roaming\\corvantis\\zem\\",
                u"c:\\users\\ann\\appdata\\local\\corvantis\\zem\\", u""}},
      {.what = "a directory written with slashes keeps them",
       .source = slashes,
       .root = {u"c:/roaming/corvantis/zem/templates/", u"c:/roaming/corvantis/zem/",
                u"c:\\users\\ann\\appdata\\local\\corvantis\\zem\\",
                u"c:\\program files\\corvantis\\bin\\templates\\"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tracecore::testing::capture_t trace;
    // The case array is const and the source's methods are not, so each case works on a copy.
    fake_source_t source = c.source;
    auto roots = compute_template_roots(source);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(narrow(roots[i].directory), narrow(c.root[i])) << "root " << i;
    if (c.traced) {
      EXPECT_TRUE(trace.contains(c.traced)) << trace.dump();
    }
    // In every case the first and fourth prefixes stay zek:: and dbg::, whatever directories were
    // found.
    EXPECT_EQ(narrow(std::u16string(roots[0].prefix)), "zek::");
    EXPECT_EQ(narrow(std::u16string(roots[3].prefix)), "dbg::");
  }
}

TEST(TemplateRoots, MissingAppdataTracesTheSystemError) {
  fake_source_t source = usual_source();
  source.env.erase(u"APPDATA");
  tracecore::testing::capture_t trace;
  compute_template_roots(source);
  // Error 203 is traced as an HRESULT: 0x80070000 | 0xCB gives 0x800700CB, placed before the
  // message.
  EXPECT_TRUE(trace.contains("0x800700CB failed to get appdata")) << trace.dump();
}

TEST(TemplateRoots, EmptyRootsNeverMatch) {
  // The default fake has no environment at all; the two lines below also take away the shell
  // folder and binary directory values, so every root is empty.
  fake_source_t source;
  source.folder = {true, std::nullopt};
  source.bin = {true, std::nullopt};
  tracecore::testing::capture_t trace;
  auto roots = compute_template_roots(source);
  EXPECT_TRUE(trace.contains("failed to get localappdata"));
  // With every directory empty, the path is only lower-cased, so an empty root never matches a
  // path that merely contains its subfolders.
  EXPECT_EQ(narrow(shorten_path(u"C:\\Corvantis\\ZEM\\a.xml", roots)), "c:\\corvantis\\zem\\a.xml");
}

TEST(TemplateRoots, ComputedOncePerObject) {
  fake_source_t source = usual_source();
  template_locations_t locations(source);
  EXPECT_EQ(narrow(locations.shorten(u"C:\\Users\\Ann\\AppData\\Local\\Corvantis\\ZEM\\a.xml")), "usr::a.xml");
  // Records the reads made so far; the second shorten must add none.
  int reads = source.reads;
  // Had the roots been recomputed, the local root would move to E:\Elsewhere and this path would
  // no longer shorten to usr::.
  source.env[u"LOCALAPPDATA"] = u"E:\\Elsewhere";
  EXPECT_EQ(narrow(locations.shorten(u"C:\\Users\\Ann\\AppData\\Local\\Corvantis\\ZEM\\a.xml")), "usr::a.xml");
  EXPECT_EQ(source.reads, reads);
}

}  // namespace
