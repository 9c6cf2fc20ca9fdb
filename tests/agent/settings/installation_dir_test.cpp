// Choosing the installation directory and where the settings library is looked for.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "agent/settings/installation_dir.h"

namespace agent_settings {
namespace {

using text_t = std::optional<std::u16string>;

// Each source left as nullopt means the value is absent; the cases show that an empty string falls
// through to the next source just as an absent one does.
struct dir_case_t {
  const char* what;
  text_t product = std::nullopt;
  text_t applications = std::nullopt;
  text_t program_files = std::nullopt;
  std::u16string expected;
};

TEST(InstallationDir, TakesTheFirstUsableSourceWithOneTrailingSeparator) {
  // These bracket kMaxBinDirLength: a value of exactly that length is used (the result is one
  // longer, with its appended backslash), and a value one longer is skipped for the next source.
  const std::u16string too_long(kMaxBinDirLength + 1, u'a');
  const std::u16string longest(kMaxBinDirLength, u'a');
  // The first non-empty source that is not too long wins. A trailing backslash or slash is kept,
  // and otherwise one backslash is added. Program files also gets "corvantis\bin\" after its
  // separator, so "C:/PF/" gives "C:/PF/corvantis\bin\".
  const dir_case_t cases[] = {
      {.what = "product key", .product = u"C:\\QV\\bin", .applications = u"D:\\apps",
       .program_files = u"C:\\PF", .expected = u"C:\\QV\\bin\\"},
      {.what = "product key ending in a backslash", .product = u"C:\\QV\\bin\\",
       .expected = u"C:\\QV\\bin\\"},
      {.what = "product key ending in a slash keeps it", .product = u"C:/QV/bin/",
       .expected = u"C:/QV/bin/"},
      {.what = "empty product value falls back to the applications key", .product = u"",
       .applications = u"D:\\apps", .program_files = u"C:\\PF", .expected = u"D:\\apps\\"},
      {.what = "missing product value falls back to the applications key",
       .applications = u"D:\\apps\\", .expected = u"D:\\apps\\"},
      {.what = "both empty fall back to program files", .product = u"", .applications = u"",
       .program_files = u"C:\\Program Files", .expected = u"C:\\Program Files\\corvantis\\bin\\"},
      {.what = "program files with its own separator", .program_files = u"C:\\Program Files\\",
       .expected = u"C:\\Program Files\\corvantis\\bin\\"},
      {.what = "program files ending in a slash", .program_files = u"C:/PF/",
       .expected = u"C:/PF/corvantis\\bin\\"},
      {.what = "environment variables stay as stored", .product = u"%ProgramFiles%\\QV",
       .expected = u"%ProgramFiles%\\QV\\"},
      {.what = "a value of the longest length is used", .product = longest,
       .expected = longest + u"\\"},
      {.what = "a value too long is passed over", .product = too_long, .applications = u"D:\\apps",
       .expected = u"D:\\apps\\"},
      {.what = "nothing at all gives no directory", .expected = u""},
      {.what = "empty everywhere gives no directory", .product = u"", .applications = u"",
       .program_files = u"", .expected = u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // SCOPED_TRACE labels a failure with the case's name, because the loop reports all failures
    // under one test.
    EXPECT_EQ(installation_dir({.product_bin_dir = c.product,
                                .applications_bin_dir = c.applications,
                                .program_files = c.program_files}),
              c.expected);
  }
}

struct folder_case_t {
  const char* what;
  std::u16string path;
  std::u16string folder;
};

// folder_of keeps everything up to and including the last separator or the drive's colon:
// "C:x.dll" gives "C:", and a bare name gives an empty folder.
TEST(InstallationDir, FolderOfAFileKeepsDriveFolderAndSeparator) {
  const folder_case_t cases[] = {
      {.what = "full path", .path = u"C:\\Program Files\\QV\\client.dll", .folder = u"C:\\Program Files\\QV\\"},
      {.what = "slashes", .path = u"Z:/build/x.dll", .folder = u"Z:/build/"},
      {.what = "drive only", .path = u"C:x.dll", .folder = u"C:"},
      {.what = "root", .path = u"\\x.dll", .folder = u"\\"},
      {.what = "bare name", .path = u"x.dll", .folder = u""},
      {.what = "nothing", .path = u"", .folder = u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(folder_of(c.path), c.folder);
  }
}

struct paths_case_t {
  const char* what;
  std::u16string installation;
  std::u16string module;
  std::vector<std::u16string> paths;
};

// The installation directory comes first, then the module's folder, each with "QvoSet.dll". A
// missing separator is added ("C:\QV" gives "C:\QV\QvoSet.dll"), folders equal apart from case
// appear once, and an empty input adds no path.
TEST(InstallationDir, SettingsLibraryIsLookedForInTheInstallationThenBesideTheModule) {
  const paths_case_t cases[] = {
      {.what = "both places", .installation = u"C:\\QV\\bin\\", .module = u"D:\\ext\\client.dll",
       .paths = {u"C:\\QV\\bin\\QvoSet.dll", u"D:\\ext\\QvoSet.dll"}},
      {.what = "no installation directory", .installation = u"", .module = u"D:\\ext\\client.dll",
       .paths = {u"D:\\ext\\QvoSet.dll"}},
      {.what = "the same folder once, whatever its case", .installation = u"C:\\QV\\",
       .module = u"c:\\qv\\client.dll", .paths = {u"C:\\QV\\QvoSet.dll"}},
      {.what = "no module path", .installation = u"C:\\QV", .module = u"",
       .paths = {u"C:\\QV\\QvoSet.dll"}},
      {.what = "neither", .installation = u"", .module = u"", .paths = {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(settings_library_paths(c.installation, c.module), c.paths);
  }
}

}  // namespace
}  // namespace agent_settings
