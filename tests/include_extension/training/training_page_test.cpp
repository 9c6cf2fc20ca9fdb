// Training a live page end to end: the page's controls, the snapshot, the manifest and the
// XML the Agent receives, read back and matched against the same page. Ids with ":" inside,
// as web frameworks build them, must survive the key table kept in the form's names.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "docmodel/page.h"
#include "include_extension/controls/Controls.h"
#include "include_extension/controls/FillIn.h"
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

// Training keeps the page's other controls beside the logon fields, as fields the form does not
// use. A profile holding a user name and a password, tied to the trained fields by their roles
// (as the Agent ties one), must log on: both values written, then the form submitted.
TEST(TrainedPageFillIn, ExtraControlsKeptByTrainingDoNotHoldBackTheSubmit) {
  using docmodel::element_t;
  using texts_t = std::vector<std::string>;
  const texts_t enter_on_pass = {"createEvent KeyboardEvent", "createEvent KeyboardEvent", "createEvent KeyboardEvent",
                                 "focus #pass",
                                 "dispatch keydown -> #pass key=13 char=0 bubbles=1 cancelable=1 view=1 mods=0000",
                                 "dispatch keypress -> #pass key=13 char=0 bubbles=1 cancelable=1 view=1 mods=0000",
                                 "dispatch keyup -> #pass key=13 char=0 bubbles=1 cancelable=1 view=1 mods=0000"};
  auto add_logon = [](element_t& parent) {
    parent.add("input", {{"type", "text"}, {"id", "user"}, {"name", "user"}});
    parent.add("input", {{"type", "password"}, {"id", "pass"}, {"name", "pass"}});
  };
  struct row_t {
    const char* what;
    std::function<void(element_t& body)> build;
    texts_t submit;  // the actions after the two writes
  } rows[] = {
      {"a remember-me box after the password, and a submit input",
       [&](element_t& body) {
         auto& form = body.add("form", {{"name", "login"}});
         add_logon(form);
         form.add("input", {{"type", "checkbox"}, {"id", "remember"}, {"name", "remember"}});
         form.add("input", {{"type", "submit"}, {"id", "go"}, {"name", "go"}});
       },
       {"focus #go", "click #go"}},
      {"a sign-up form after the logon form",
       [&](element_t& body) {
         auto& form = body.add("form", {{"name", "login"}});
         add_logon(form);
         auto& signup = body.add("form", {{"name", "signup"}});
         signup.add("input", {{"type", "text"}, {"id", "email"}, {"name", "email"}});
         signup.add("input", {{"type", "password"}, {"id", "newpass"}, {"name", "newpass"}});
         signup.add("input", {{"type", "checkbox"}, {"id", "news"}, {"name", "news"}});
       },
       enter_on_pass},
      {"a page without forms whose loose controls all go into the manifest",
       [&](element_t& body) {
         body.add("input", {{"type", "text"}, {"id", "search"}, {"name", "q"}});
         add_logon(body);
         body.add("input", {{"type", "checkbox"}, {"id", "remember"}, {"name", "remember"}});
         body.add("select", {{"id", "lang"}, {"name", "lang"}}).add("option").add_text("English");
       },
       enter_on_pass},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    const std::uint64_t live_before = docmodel::live_objects();
    {
      docmodel::page_t page("https://bank.test/login");
      r.build(page.top().body());
      ffcontrols trained_on(page.document());
      creation_inputs_t inputs;
      inputs.caption = u"Sign in";
      inputs.window_class = u"MozillaUIWindowClass";
      // Every field gets a name of its own, as the system's GUIDs give it in training.
      inputs.new_guid = [n = std::uint8_t(0)]() mutable { return guid_bytes_t{++n}; };
      manifests::manifest trained;
      make_training_manifest(inputs, trained_on.snapshot("https://bank.test/login"), trained_on.key_table(), trained);
      manifests::manifest m;
      ASSERT_TRUE(manifests::loadM_properlyS("trained.xml", manifests::write_manifest(trained), m));
      ASSERT_EQ(m.forms.size(), 1u);
      const manifests::form& form = m.forms[0];
      ASSERT_GT(form.fields.size(), 2u) << "training kept controls beside the logon fields";

      ffcontrols controls(page.document());
      const std::optional<key_table_t> table = controls::form_key_table(form);
      ASSERT_TRUE(table.has_value());
      ASSERT_TRUE(controls.form_match(form, &*table)) << "the trained manifest recognises its page";

      // The user name goes to the first used text field, the password to the first used password.
      controls::fill_profile_t profile;
      profile.submit = 1;
      bool user_tied = false, pass_tied = false;
      for (const manifests::field& f : form.fields) {
        if (!f.useit || f.type != manifests::ft_edit) continue;
        bool& tied = f.password ? pass_tied : user_tied;
        if (tied) continue;
        tied = true;
        profile.items.push_back({f.dbname, -1, platform::secret_u16_t(f.password ? u"s3cret" : u"alice")});
      }
      ASSERT_TRUE(user_tied && pass_tied) << "training chose a user name and a password";

      m.currentform = 0;
      page.clear_actions();
      EXPECT_EQ(ffcontrols::send(m, controls, profile), NS_OK);
      EXPECT_EQ(page.action_texts(), controls::fixture::then({controls::fixture::written("#user", "value #user = alice"),
                                                              controls::fixture::written("#pass", "value #pass = s3cret"),
                                                              r.submit}));
    }
    EXPECT_EQ(docmodel::live_objects(), live_before);
  }
}

}  // namespace
}  // namespace qvext::training
