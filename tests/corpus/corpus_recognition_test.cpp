// Recognition on real pages saved from the web. Every page with a password control gets a
// manifest made from its own controls (the fields of the form that holds its first password
// control, and every other password control when the page has two or three); then each page is
// recognized with all those manifests loaded, as for one site: a page with a manifest is
// recognized by its own and by no other, a page without one by none. Skipped without the corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "htmlimport/html_import.h"
#include "include_extension/controls/Controls.h"
#include "include_extension/recognition/recognizer.h"

namespace {

namespace fs = std::filesystem;
using qvext::controls::decode_key;
using qvext::controls::encode_key;
using qvext::controls::ffcontrol;
using qvext::controls::ffcontrols;
using qvext::controls::kind_psw;
using qvext::recognition::candidate_t;
using qvext::recognition::CPageStateCache;
using qvext::recognition::fixed_manifests_t;
using qvext::recognition::page_recognizer_t;
using qvext::recognition::page_state_t;

fs::path corpus_dir() {
  if (const char* env = std::getenv("QV_CORPUS_PAGES"); env && *env) return env;
  return QV_CORPUS_PAGES;
}

struct loaded_page_t {
  std::string name;
  std::string url;
  htmlimport::html_doc_t markup;
  std::optional<htmlimport::imported_page_t> imported;
};

std::vector<loaded_page_t> load_pages() {
  std::vector<loaded_page_t> pages;
  std::error_code ec;
  if (!fs::is_directory(corpus_dir(), ec)) return pages;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(corpus_dir(), ec))
    if (entry.is_regular_file() && entry.path().extension() == ".html") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    loaded_page_t p;
    p.name = file.filename().string();
    p.url = "https://corpus.test/" + p.name;
    p.markup = htmlimport::parse_html(bytes, p.url);
    if (!p.markup) continue;
    p.imported.emplace(htmlimport::import_page(*p.markup, p.url));
    pages.push_back(std::move(p));
  }
  return pages;
}

manifests::field field_of(const ffcontrol& c, const ffcontrols& controls) {
  manifests::field f;
  f.type = manifests::ft_edit;
  f.path = encode_key(decode_key(c.key, &controls.key_table()), nullptr);
  f.password = c.type == kind_psw;
  f.useit = true;
  return f;
}

// The manifest a page's own controls give; none without a password control.
std::optional<manifests::manifest> own_manifest(const loaded_page_t& page) {
  ffcontrols controls(page.imported->page.document());
  const auto& all = controls.controls();
  auto first = std::find_if(all.begin(), all.end(), [](const ffcontrol& c) { return c.type == kind_psw; });
  if (first == all.end()) return std::nullopt;
  manifests::form form;
  form.fcontext.name = 0;
  form.detection.web_checkurl = true;
  form.detection.web_murl = page.url;
  form.options.choosename = page.name;
  const bool all_passwords = controls.password_field_count() == 2 || controls.password_field_count() == 3;
  for (const ffcontrol& c : all)
    if (c.form_name == first->form_name || (all_passwords && c.type == kind_psw)) form.fields.push_back(field_of(c, controls));
  manifests::manifest m;
  m.filename = page.name;
  m.forms.push_back(std::move(form));
  return m;
}

TEST(CorpusRecognition, EachPageIsRecognizedByItsOwnManifestOnly) {
  std::vector<loaded_page_t> pages = load_pages();
  if (pages.empty()) GTEST_SKIP() << "no corpus pages in " << corpus_dir();
  std::vector<manifests::manifest> all;
  for (const loaded_page_t& p : pages)
    if (auto m = own_manifest(p)) all.push_back(std::move(*m));
  ASSERT_FALSE(all.empty()) << "no page of the corpus has a password control";

  std::size_t recognized = 0;
  for (const loaded_page_t& p : pages) {
    SCOPED_TRACE(p.name);
    const bool trained = std::any_of(all.begin(), all.end(), [&](const manifests::manifest& m) { return m.filename == p.name; });
    auto cache = std::make_shared<CPageStateCache>([](nsISupports* d, bool) -> std::uint32_t { return d ? 1 : 0; });
    page_recognizer_t recognizer(cache, {.manifests = std::make_shared<fixed_manifests_t>(all)});
    page_state_t state;
    const bool found = recognizer.recognize_page(p.imported->page.document(), state);
    EXPECT_EQ(found, trained);
    for (const candidate_t& c : state.recognized) EXPECT_EQ(state.manifest_of(c).filename, p.name);
    recognized += found;
  }
  std::printf("[corpus] %zu pages, %zu with a password control, %zu recognized by their own manifest\n",
              pages.size(), all.size(), recognized);
}

}  // namespace
