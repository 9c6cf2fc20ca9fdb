// The product's job on real pages saved from the web: every page with a password control is
// trained as the component trains it, the manifest read back from the XML the Agent stores
// recognises the page, and the page is filled with a profile holding a user name and a
// password tied to the trained fields by their roles (as the Agent ties a profile to a trained
// manifest). The page must then be submitted: its submit control clicked, or the Enter key sent
// to the password field. Prints each page that is not, with the reason. Skipped without the
// corpus.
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
#include "include_extension/controls/FillIn.h"
#include "include_extension/recognition/recognizer.h"
#include "include_extension/training/manifest_creation.h"
#include "manifest/reader.h"
#include "manifest/writer.h"
#include "platform/bytes.h"
#include "platform/utf.h"
#include "tracecore/test_sink.h"

namespace {

namespace fs = std::filesystem;
using qvext::controls::ffcontrols;
using qvext::controls::fill_profile_t;
using qvext::recognition::CPageStateCache;
using qvext::recognition::fixed_manifests_t;
using qvext::recognition::page_recognizer_t;
using qvext::recognition::page_state_t;

fs::path corpus_dir() {
  if (const char* env = std::getenv("QV_CORPUS_PAGES"); env && *env) return env;
  return QV_CORPUS_PAGES;
}

constexpr char16_t kUser[] = u"corpus-user-4d1f";
constexpr char16_t kPassword[] = u"corpus-pass-9b7e";

// The profile the Agent gives a trained manifest: the user name goes to the first used text
// field that is no password, the password to the first used password field.
std::optional<fill_profile_t> profile_by_role(const manifests::form& form) {
  const manifests::field* user = nullptr;
  const manifests::field* password = nullptr;
  for (const manifests::field& f : form.fields) {
    if (!f.useit) continue;
    if (f.password && !password) password = &f;
    if (!f.password && f.type == manifests::ft_edit && !user) user = &f;
  }
  if (!password) return std::nullopt;
  fill_profile_t p;
  p.submit = 1;
  if (user) p.items.push_back({user->dbname, -1, platform::secret_u16_t(kUser)});
  p.items.push_back({password->dbname, -1, platform::secret_u16_t(kPassword)});
  return p;
}

struct outcome_t {
  std::string page;
  bool password_written = false;
  bool submitted = false;
  bool clicked = false;  // its submit control, rather than the Enter key
  std::string why;       // when not submitted
};

TEST(CorpusFillIn, TrainedPagesAreFilledAndSubmitted) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (fs::is_directory(corpus_dir(), ec))
    for (const auto& entry : fs::directory_iterator(corpus_dir(), ec))
      if (entry.is_regular_file() && entry.path().extension() == ".html") files.push_back(entry.path());
  if (files.empty()) GTEST_SKIP() << "no corpus pages in " << corpus_dir();
  std::sort(files.begin(), files.end());

  std::vector<outcome_t> outcomes;
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string url = "https://corpus.test/" + name;
    htmlimport::html_doc_t markup = htmlimport::parse_html(bytes, url);
    if (!markup) continue;
    htmlimport::imported_page_t imported = htmlimport::import_page(*markup, url);
    docmodel::page_t& page = imported.page;

    manifests::manifest trained;
    {
      ffcontrols controls(page.document());
      if (!controls.has_password_field()) continue;
      qvext::training::creation_inputs_t inputs;
      inputs.caption = u"Sign in";
      inputs.window_class = u"MozillaUIWindowClass";
      // Every field gets a name of its own, as the system's GUIDs give it in training.
      inputs.new_guid = [n = std::uint32_t(0)]() mutable {
        qvext::training::guid_bytes_t g{};
        platform::store_le32(g.data(), ++n);
        return g;
      };
      qvext::training::make_training_manifest(inputs, controls.snapshot(url), controls.key_table(), trained);
    }
    trained.filename = name;
    manifests::manifest stored;
    ASSERT_TRUE(manifests::loadM_properlyS(name, manifests::write_manifest(trained), stored));
    stored.filename = name;

    auto cache = std::make_shared<CPageStateCache>([](nsISupports* d, bool) -> std::uint32_t { return d ? 1 : 0; });
    page_recognizer_t recognizer(
        cache, {.manifests = std::make_shared<fixed_manifests_t>(std::vector<manifests::manifest>{stored})});
    page_state_t state;
    ASSERT_TRUE(recognizer.recognize_page(page.document(), state)) << "the trained manifest recognises its page";
    std::optional<manifests::manifest> to_fill = recognizer.recognized_manifest(state);
    ASSERT_TRUE(to_fill.has_value());
    ASSERT_GE(to_fill->currentform, 0);
    std::optional<fill_profile_t> profile = profile_by_role(to_fill->forms[std::size_t(to_fill->currentform)]);
    ASSERT_TRUE(profile.has_value()) << "training marks a password field to fill";

    outcome_t o;
    o.page = name;
    tracecore::testing::capture_t trace(0);
    page.clear_actions();
    ffcontrols controls(page.document());
    const nsresult rv = ffcontrols::send(*to_fill, controls, *profile);
    const std::string password8 = platform::utf16_to_utf8(kPassword);
    for (const std::string& a : page.action_texts()) {
      if (a.starts_with("value ") && a.ends_with(" = " + password8)) o.password_written = true;
      if (a.starts_with("click ")) o.submitted = o.clicked = true;
      if (a.starts_with("dispatch keyup ")) o.submitted = true;
    }
    if (!o.submitted) {
      o.why = "status " + std::to_string(unsigned(rv));
      for (const std::string& t : trace.texts())
        if (t.find("unresolved field") != std::string::npos || t.find("no document") != std::string::npos ||
            t.find("no cpdom") != std::string::npos)
          o.why += "; " + t;
    }
    EXPECT_TRUE(o.password_written);
    EXPECT_TRUE(o.submitted) << o.why;
    EXPECT_EQ(rv, NS_OK);
    outcomes.push_back(std::move(o));
  }
  ASSERT_FALSE(outcomes.empty()) << "no page of the corpus has a password control";
  const auto submitted = std::count_if(outcomes.begin(), outcomes.end(), [](const outcome_t& o) { return o.submitted; });
  const auto clicked = std::count_if(outcomes.begin(), outcomes.end(), [](const outcome_t& o) { return o.clicked; });
  std::printf("[corpus] %zu pages with a password control trained, recognised and filled; %zd submitted "
              "(%zd by their submit control, %zd by the Enter key)\n",
              outcomes.size(), submitted, clicked, submitted - clicked);
  for (const outcome_t& o : outcomes)
    if (!o.submitted) std::printf("[corpus]   not submitted: %s (%s)\n", o.page.c_str(), o.why.c_str());
}

}  // namespace
