// Training on real pages saved from the web: every page with a password control is trained as
// the component trains it (snapshot with labels, manifest creation, the XML the Agent
// receives), and the manifest read back from that XML must match the page it came from. Pages
// without a password control are trained too where they offer something to fill, and must
// not fail in any other way. Skipped without the corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "htmlimport/html_import.h"
#include "include_extension/controls/Controls.h"
#include "include_extension/training/manifest_creation.h"
#include "manifest/reader.h"
#include "manifest/writer.h"
#include "platform/utf.h"

namespace {

namespace fs = std::filesystem;
using qvext::controls::ffcontrols;
using qvext::controls::key_table_t;
using qvext::training::creation_inputs_t;

fs::path corpus_dir() {
  if (const char* env = std::getenv("QV_CORPUS_PAGES"); env && *env) return env;
  return QV_CORPUS_PAGES;
}

std::vector<fs::path> page_files() {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(corpus_dir(), ec)) return files;
  for (const auto& entry : fs::directory_iterator(corpus_dir(), ec))
    if (entry.is_regular_file() && entry.path().extension() == ".html") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

creation_inputs_t fixed_inputs(const std::string& name) {
  creation_inputs_t in;
  in.caption = qvext::training::caption_from_title(platform::utf8_to_utf16(name) + u" - Mozilla Firefox",
                                                   u"MozillaUIWindowClass");
  in.window_class = u"MozillaUIWindowClass";
  in.new_guid = [] { return qvext::training::guid_bytes_t{1}; };
  in.file_time_now = [] { return std::uint64_t{0x01DA3C457689C000ull}; };
  return in;
}

TEST(CorpusTraining, EveryTrainedPageMatchesItsOwnManifest) {
  const std::vector<fs::path> files = page_files();
  if (files.empty()) GTEST_SKIP() << "no corpus pages in " << corpus_dir();
  std::size_t trained = 0, with_password = 0, refused = 0;
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string url = "https://corpus.test/" + name;
    htmlimport::html_doc_t markup = htmlimport::parse_html(bytes, url);
    if (!markup) continue;
    htmlimport::imported_page_t page = htmlimport::import_page(*markup, url);

    ffcontrols controls(page.page.document());
    manifests::manifest m;
    try {
      qvext::training::make_training_manifest(fixed_inputs(name), controls.snapshot(url), controls.key_table(), m);
    } catch (const std::runtime_error& e) {
      // Only a page with nothing to fill may be refused.
      EXPECT_FALSE(controls.has_password_field()) << e.what();
      EXPECT_STREQ(e.what(), "InitManifest: Form has no editable controls.");
      ++refused;
      continue;
    }
    if (controls.count() == 0) {
      EXPECT_TRUE(manifests::is_empty(m));
      continue;
    }
    const std::string xml = manifests::write_manifest(m);
    manifests::manifest back;
    ASSERT_TRUE(manifests::loadM_properlyS("trained.xml", xml, back)) << xml;
    ASSERT_EQ(back.forms.size(), 1u);
    const manifests::form& form = back.forms[0];
    const std::optional<key_table_t> table = qvext::controls::form_key_table(form);
    ASSERT_TRUE(table.has_value()) << "a trained form keeps its key table";
    EXPECT_EQ(table->texts(), controls.key_table().texts());
    ++trained;
    if (!controls.has_password_field()) continue;
    ++with_password;
    EXPECT_TRUE(controls.form_match(form, &*table)) << xml;
    const auto password = std::find_if(form.fields.begin(), form.fields.end(),
                                       [](const manifests::field& f) { return f.password && f.useit; });
    EXPECT_NE(password, form.fields.end()) << "the password field is marked\n" << xml;
    EXPECT_EQ(form.detection.web_murl, url);
  }
  EXPECT_GT(with_password, 0u) << "no page of the corpus has a password control";
  std::printf("[corpus] %zu pages, %zu trained, %zu with a password control matched, %zu refused\n", files.size(),
              trained, with_password, refused);
}

}  // namespace
