// Training a live page end to end: the page's controls, the snapshot, the manifest and the
// XML the Agent receives, read back and matched against the same page. Ids with ":" inside,
// as web frameworks build them, must survive the key table kept in the form's names.
#include <gtest/gtest.h>

#include <string>

#include "docmodel/page.h"
#include "include_extension/controls/Controls.h"
#include "include_extension/controls/controls_fixture.h"
#include "include_extension/training/manifest_creation.h"
#include "manifest/reader.h"
#include "manifest/writer.h"

namespace qvext::training {
namespace {

using controls::ffcontrols;
using controls::key_table_t;

class TrainedPage : public controls::fixture::model_test_t {
 protected:
  // A logon form of a page whose form and control ids are framework paths with colons and a
  // caret, beside a search form.
  void build() {
    auto& body = page_.top().body();
    auto& search = body.add("form", {{"id", "search"}});
    search.add("input", {{"type", "text"}, {"id", "search:q"}, {"name", "q"}});
    auto& form = body.add("form", {{"id", "j_id0:loginForm"}});
    form.add("input", {{"type", "text"}, {"id", "j_id0:loginForm:user"}, {"name", "j_id0:loginForm:user"}});
    form.add("input", {{"type", "password"}, {"id", "j_id0:loginForm:pass^1"}, {"name", "pass"}});
    // Collection makes no control of a submit button; the password field then submits.
    form.add("input", {{"type", "submit"}, {"id", "j_id0:loginForm:go"}, {"name", "go"}});
  }

  // What the Agent would store, read back as the component reads a manifest.
  manifests::manifest train_and_read_back(ffcontrols& controls) {
    creation_inputs_t inputs;
    inputs.caption = caption_from_title(u"Sign in - Mozilla Firefox", u"MozillaUIWindowClass");
    inputs.window_class = u"MozillaUIWindowClass";
    manifests::manifest trained;
    make_training_manifest(inputs, controls.snapshot("https://bank.test/login"), controls.key_table(), trained);
    const std::string xml = manifests::write_manifest(trained);
    manifests::manifest back;
    EXPECT_TRUE(manifests::loadM_properlyS("trained.xml", xml, back)) << xml;
    return back;
  }

  docmodel::page_t page_{"https://bank.test/login"};
};

TEST_F(TrainedPage, IdsWithColonsAreFoundAgain) {
  build();
  ffcontrols controls(page_.document());
  ASSERT_EQ(controls.count(), 3u);
  manifests::manifest back = train_and_read_back(controls);
  ASSERT_EQ(back.forms.size(), 1u);
  const manifests::form& form = back.forms[0];
  EXPECT_EQ(form.detection.caption, "Sign in");
  ASSERT_EQ(form.fields.size(), 2u) << "the logon form only";
  EXPECT_TRUE(form.fields[1].submit);

  const std::optional<key_table_t> table = controls::form_key_table(form);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->texts(), controls.key_table().texts()) << "every entry at its own position";
  EXPECT_TRUE(controls.form_match(form, &*table));
  for (const manifests::field& f : form.fields) {
    SCOPED_TRACE(f.path);
    const controls::ffcontrol* c = controls.find_control(f, &*table);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->key, f.path);
  }
}

TEST_F(TrainedPage, NamesJoinedWithoutEscapesWouldLoseTheControls) {
  build();
  ffcontrols controls(page_.document());
  manifests::manifest back = train_and_read_back(controls);
  ASSERT_EQ(back.forms.size(), 1u);
  // The table as a plain join would have stored it: the colons split entries apart.
  manifests::form plain = back.forms[0];
  plain.detection.names.clear();
  for (std::size_t i = 0; i < controls.key_table().size(); ++i)
    plain.detection.names += (i ? ":" : "") + std::string(*controls.key_table().at(i));
  const std::optional<key_table_t> shifted = controls::form_key_table(plain);
  ASSERT_TRUE(shifted.has_value());
  EXPECT_GT(shifted->size(), controls.key_table().size());
  EXPECT_FALSE(controls.form_match(plain, &*shifted));
}

}  // namespace
}  // namespace qvext::training
