// The Agent's requests on a real page with real recognition: the fill-in request that goes out
// for a recognized page and the data notice that fills it, the profile operations, the user's
// lists and dialogs, highlighting, and the requests that must send nothing.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/protocol/protocol_fakes.h"
#include "agent/settings/memory_settings.h"
#include "agent/storage/message_codec.h"
#include "docmodel/page.h"
#include "include_extension/handlers/request_handlers.h"
#include "include_extension/controls/Controls.h"
#include "include_extension/recognition/recognition_fixture.h"
#include "manifest/reader.h"
#include "tracecore/test_sink.h"

namespace qvext::handlers {
namespace {

using recognition::fixture::login_form;
using recognition::fixture::login_page;
using recognition::fixture::manifest_of;
using serialization::StorageNamed::InMemStorageSpace::CInMemStorage;
using tracecore::testing::capture_t;

constexpr window_handle_t kTarget = 0x100;
constexpr window_handle_t kAgent = 0x200;
constexpr window_handle_t kRequester = 0x300;
constexpr char kPassword[] = "s3cret-Pa55";

std::uint32_t g_tick = 0x9000;
std::uint32_t next_tick() { return g_tick += 17; }

struct environment_t final : handler_environment_t {
  std::vector<std::u16string> never_prompt;
  int choice = 0;
  std::optional<int> offered;  // the dialog's initial choice, when it ran
  std::optional<screen_rect_t> area;
  void never_prompt_at(std::u16string_view address) override { never_prompt.emplace_back(address); }
  int icon_settings(std::uintptr_t, int initial) override {
    offered = initial;
    return choice;
  }
  bool highlight_area(std::uintptr_t, screen_rect_t& out) override {
    if (!area) return false;
    out = *area;
    return true;
  }
  training::creation_inputs_t creation_inputs(std::uintptr_t) override {
    training::creation_inputs_t inputs;
    inputs.caption = u"Bank";
    inputs.window_class = u"MozillaWindowClass";
    inputs.new_guid = [n = std::uint8_t(0)]() mutable {
      training::guid_bytes_t guid{};
      guid[0] = ++n;
      return guid;
    };
    inputs.file_time_now = [] { return std::uint64_t(0x01D0000012345678); };
    return inputs;
  }
};

struct feedback_t final : feedback_display_t {
  std::vector<std::string> calls;
  void create(std::uintptr_t, icon_command_fn) override {}
  void destroy() override {}
  void on_browser_message(std::uint32_t, std::uintptr_t, std::intptr_t) override {}
  void on_finger_activity(std::uintptr_t, std::intptr_t) override {}
  void hide() override { calls.push_back("hide"); }
  void show(const std::u16string&, int mode) override { calls.push_back("show " + std::to_string(mode)); }
};

class PageJob : public ::testing::Test {
 protected:
  void SetUp() override {
    windows->live = {kTarget, kAgent, kRequester};
    manifests.push_back(manifest_of({login_form("")}, "bank.xml"));
    sources.manifests = std::make_shared<held_t>(manifests);
    sources.chooser = chooser;
    sources.settings = settings;
    recognition::add_recognition(
        services, [this](nsISupports* d, bool report) { return tracker.document_id(d, report); }, sources);
    services.settings = settings;
    services.environment = environment;
    services.feedback = feedback;
    services.product_flags = [this] { return flags; };
    services.fill_defaults();
    handlers = std::make_unique<request_handlers_t>(
        context, services,
        ffagent_window::ffcomm_t::links_t{channel, windows, std::make_shared<qvtest::fake_feedback_t>(), nullptr});
    ASSERT_TRUE(handlers->create_window(kTarget, kAgent));
    channel->blocks.clear();
  }
  void TearDown() override { tracker.clear_active_document(); }

  nsCOMPtr<nsIDOMDocument> activate(const docmodel::page_t& p) {
    nsCOMPtr<nsIDOMDocument> doc = p.document();
    EXPECT_TRUE(tracker.activate(doc));
    return doc;
  }
  const ffagent_window::registered_messages_t& m() { return windows->numbers; }
  void forward(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam) {
    ffagent_window::forwarded_message_t record{std::uint32_t(kTarget), message, wparam, lparam};
    handlers->window_procedure(m().hook_ffwm, 0, reinterpret_cast<std::intptr_t>(&record));
  }
  void action(std::int32_t request) { forward(m().action_request, std::uint32_t(kRequester), std::uint32_t(request)); }
  void menu(std::int32_t command) { handlers->run_icon_command(command); }
  void notice(std::int32_t value, std::vector<std::uint8_t> block) {
    channel->block_to_ff = std::move(block);
    forward(m().agent_request, std::uint32_t(value), 0);
  }
  std::vector<std::uint32_t> fillin_replies() const {
    std::vector<std::uint32_t> codes;
    for (const auto& r : channel->relays)
      if (r.message == windows->numbers.fillin_reply) codes.push_back(r.lparam);
    return codes;
  }
  // The requests sent to the Agent, decoded.
  template <class Record>
  Record sent(std::size_t index, std::int32_t code) {
    EXPECT_LT(index, channel->blocks.size());
    Record record;
    if (index >= channel->blocks.size()) return record;
    EXPECT_EQ(channel->blocks[index].code, std::uint32_t(code));
    CInMemStorage storage;
    EXPECT_EQ(ffactions::read_block(channel->blocks[index].bytes, storage),
              serialization::StorageNamed::InMemStorageSpace::read_error::none);
    ffactions::decode(storage, record);
    return record;
  }
  static ffactions::data_notice_t data_for(std::uint32_t request_id, int submit = 1) {
    ffactions::data_notice_t data;
    data.request_id = request_id;
    data.data.submit_profile = submit;
    ffactions::profile_item_t user;
    user.dbname = "user";
    user.value = platform::secret_u16_t(u"alice");
    ffactions::profile_item_t password;
    password.dbname = "pwd";
    password.value = platform::secret_u16_t(u"s3cret-Pa55");
    data.data.items.push_back(std::move(user));
    data.data.items.push_back(std::move(password));
    return data;
  }

  class held_t final : public recognition::manifest_source_t {
   public:
    explicit held_t(std::vector<manifests::manifest>& list) : list_(list) {}
    std::vector<manifests::manifest> load_for_address(std::u16string_view) override { return list_; }

   private:
    std::vector<manifests::manifest>& list_;
  };

  std::vector<manifests::manifest> manifests;
  documents::document_tracker_t tracker{&next_tick};
  bool agent_present = true;
  handler_context_t context{tracker, agent_present, kTarget, kAgent};
  recognition::recognizer_sources_t sources;
  std::shared_ptr<recognition::fixture::fixed_choice_t> chooser = std::make_shared<recognition::fixture::fixed_choice_t>();
  std::shared_ptr<agent_settings::memory_settings_t> settings = std::make_shared<agent_settings::memory_settings_t>();
  std::shared_ptr<environment_t> environment = std::make_shared<environment_t>();
  std::shared_ptr<feedback_t> feedback = std::make_shared<feedback_t>();
  agent_settings::product_flags_t flags;
  extension_services_t services;
  std::shared_ptr<qvtest::fake_channel_t> channel = std::make_shared<qvtest::fake_channel_t>();
  std::shared_ptr<qvtest::fake_windows_t> windows = std::make_shared<qvtest::fake_windows_t>();
  std::unique_ptr<request_handlers_t> handlers;
};

TEST_F(PageJob, TheAgentsFillInRequestGoesOutAndItsDataFillsAndSubmitsThePage) {
  docmodel::page_t page = login_page("https://bank.test/login");
  nsCOMPtr<nsIDOMDocument> doc = activate(page);
  capture_t trace;
  ffactions::fillin_request_t request;
  action(1);
  EXPECT_EQ(fillin_replies(), std::vector<std::uint32_t>{50}) << trace.dump();
  auto out = sent<ffactions::agent_request_t>(0, ffactions::block_fillin_request);
  EXPECT_EQ(out.request_id, tracker.document_id(doc));
  EXPECT_EQ(out.manifest_name, u"bank.xml");
  EXPECT_EQ(out.current_form, 0);
  EXPECT_EQ(out.profile_index, -1);
  EXPECT_EQ(out.target_window, kTarget);
  EXPECT_TRUE(tracker.operations().contains(out.request_id));

  page.clear_actions();
  notice(4, qvtest::block_of_record(data_for(out.request_id)));
  EXPECT_EQ(page.by_id("user")->value(), u"alice");
  EXPECT_EQ(page.by_id("pw")->value(), u"s3cret-Pa55");
  bool clicked = false;
  for (const std::string& text : page.action_texts()) clicked |= text.rfind("click", 0) == 0;
  EXPECT_TRUE(clicked) << ::testing::PrintToString(page.action_texts());
  // Delivered: the document is free for the next operation.
  EXPECT_FALSE(tracker.operations().contains(out.request_id));
  EXPECT_FALSE(trace.contains(kPassword)) << "a credential reached a trace line";
}

TEST_F(PageJob, DataThatIsNotForThisDocumentOrNotWholeFillsNothing) {
  struct case_t {
    const char* what;
    std::uint32_t id_offset;  // added to the document's ID
    bool cut_short;
    const char* line;  // traced instead
  };
  const case_t cases[] = {
      {.what = "another document's request", .id_offset = 1, .cut_short = false, .line = "This is different document."},
      {.what = "a block cut short", .id_offset = 0, .cut_short = true, .line = "bad block from the Agent"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    docmodel::page_t page = login_page("https://bank.test/login");
    nsCOMPtr<nsIDOMDocument> doc = activate(page);
    channel->blocks.clear();
    menu(ffagent_window::menu_request_fillin);
    ASSERT_EQ(channel->blocks.size(), 1u);
    std::vector<std::uint8_t> block = qvtest::block_of_record(data_for(tracker.document_id(doc) + c.id_offset));
    if (c.cut_short) block.resize(block.size() - 9);
    page.clear_actions();
    capture_t trace;
    notice(4, std::move(block));
    EXPECT_TRUE(page.action_texts().empty()) << ::testing::PrintToString(page.action_texts());
    EXPECT_EQ(page.by_id("pw")->value(), u"");
    EXPECT_TRUE(trace.contains(c.line)) << trace.dump();
    EXPECT_TRUE(tracker.operations().contains(tracker.document_id(doc))) << "the operation still waits";
    tracker.erase_operation(tracker.document_id(doc));
  }
}

TEST_F(PageJob, APasswordChangeOperationFillsThePasswordFieldsByPositionAndIgnoresTheManifest) {
  // Old, new and confirmation: items 0, 1 and 1.
  docmodel::page_t page = login_page("https://bank.test/change", 3);
  nsCOMPtr<nsIDOMDocument> doc = activate(page);
  ASSERT_TRUE(tracker.start_operation(doc, documents::op_changepassword, manifests::manifest{},
                                      [](std::uint32_t) { return true; }));
  ffactions::data_notice_t data;
  data.request_id = tracker.document_id(doc);
  data.manifest_xml = u"<not a manifest";
  for (const char16_t* value : {u"old-one", u"new-one"}) {
    ffactions::profile_item_t item;
    item.dbname = "x";
    item.value = platform::secret_u16_t(value);
    data.data.items.push_back(std::move(item));
  }
  notice(4, qvtest::block_of_record(data));
  EXPECT_EQ(page.by_id("pw")->value(), u"old-one");
  EXPECT_EQ(page.by_id("pw2")->value(), u"new-one");
  EXPECT_EQ(page.by_id("pw3")->value(), u"new-one");
  EXPECT_EQ(page.by_id("user")->value(), u"");
}

TEST_F(PageJob, FillInOutcomesOnPagesThatCannotBeFilledAsAsked) {
  struct case_t {
    const char* what;
    int forms;  // recognized forms on the page
    std::optional<std::size_t> pick;
    bool busy;
    std::vector<std::uint32_t> replies;
    std::size_t blocks;
    const char* line;
  };
  const case_t cases[] = {
      {.what = "untrained page: training with a password", .forms = 0, .pick = {}, .busy = false, .replies = {50},
       .blocks = 0, .line = "This is not our page yet"},
      {.what = "two forms, the user cancels: no answer at all", .forms = 2, .pick = std::nullopt, .busy = false,
       .replies = {}, .blocks = 0, .line = nullptr},
      {.what = "two forms, the user picks the second", .forms = 2, .pick = 1, .busy = false, .replies = {50},
       .blocks = 1, .line = nullptr},
      {.what = "another operation under way", .forms = 1, .pick = {}, .busy = true, .replies = {51}, .blocks = 0,
       .line = "busy"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    manifests.clear();
    if (c.forms == 0) manifests.push_back(manifest_of({login_form("https://elsewhere.test/")}, "other.xml"));
    for (int i = 0; i < c.forms; ++i)
      manifests.push_back(manifest_of({login_form("", "Form " + std::to_string(i))}, "f" + std::to_string(i) + ".xml"));
    chooser->pick = c.pick;
    docmodel::page_t page = login_page("https://bank.test/login");
    nsCOMPtr<nsIDOMDocument> doc = activate(page);
    if (c.busy) {
      ASSERT_TRUE(tracker.start_operation(doc, documents::op_createmani, manifests::manifest{},
                                          [](std::uint32_t) { return true; }));
    }
    channel->relays.clear();
    channel->blocks.clear();
    capture_t trace;
    action(1);
    EXPECT_EQ(fillin_replies(), c.replies) << trace.dump();
    std::size_t fillins = 0;
    for (const auto& b : channel->blocks) fillins += b.code == ffactions::block_fillin_request;
    EXPECT_EQ(fillins, c.blocks);
    if (c.line) {
      EXPECT_TRUE(trace.contains(c.line)) << trace.dump();
    }
    if (c.pick == 1 && c.blocks == 1) {
      EXPECT_EQ(sent<ffactions::agent_request_t>(0, ffactions::block_fillin_request).manifest_name, u"f1.xml");
    }
    tracker.erase_operation(tracker.document_id(doc));
  }
}

TEST_F(PageJob, TrainingSendsAManifestThatRecognizesThePageItCameFrom) {
  manifests.clear();
  manifests.push_back(manifest_of({login_form("https://bank.test/other")}, "older.xml"));
  manifests.push_back(manifest_of({login_form("https://bank.test/third")}, "third.xml", true));
  docmodel::page_t page = login_page("https://bank.test/login");
  // A framework-made id with ":" in it must survive the trip through the detection names.
  page.by_id("user")->set("id", "form:user");
  nsCOMPtr<nsIDOMDocument> doc = activate(page);
  EXPECT_FALSE(services.recognition->update_page_state(doc)) << "as at activation";
  capture_t trace;
  menu(ffagent_window::menu_add_profile);
  auto out = sent<ffactions::training_request_t>(0, ffactions::block_create_manifest);
  EXPECT_EQ(out.request_id, tracker.document_id(doc));
  EXPECT_EQ(out.domain_manifest_names, "older.xml\nthird.xml") << "file names without the alien prefix";
  EXPECT_EQ(out.target_window, kTarget);
  EXPECT_TRUE(trace.contains("currentoperation::createmanifest")) << trace.dump();
  EXPECT_TRUE(tracker.operations().contains(out.request_id));

  manifests::manifest trained;
  ASSERT_TRUE(manifests::loadM_properlyS("trained.xml", out.new_manifest_xml, trained)) << out.new_manifest_xml;
  ASSERT_EQ(trained.forms.size(), 1u);
  const manifests::form& form = trained.forms[0];
  EXPECT_NE(form.detection.names.find("form^2dot;user"), std::string::npos) << form.detection.names;
  std::size_t passwords = 0;
  for (const manifests::field& f : form.fields) {
    EXPECT_EQ(f.accid, f.fieldid);
    passwords += f.password;
  }
  EXPECT_EQ(passwords, 1u);
  controls::ffcontrols collected(doc);
  std::optional<controls::key_table_t> keys = controls::form_key_table(form);
  ASSERT_TRUE(keys.has_value());
  EXPECT_TRUE(collected.form_match(form, &*keys)) << out.new_manifest_xml;

  // Stored by the Agent, the new manifest recognizes the page on the next look.
  tracker.erase_operation(out.request_id);
  trained.filename = "trained.xml";
  manifests.push_back(trained);
  EXPECT_TRUE(services.recognition->update_page_state(doc));
  EXPECT_EQ(services.recognition->page_facts(doc).first_recognized, "trained.xml");
}

TEST_F(PageJob, TrainingOutcomes) {
  struct case_t {
    const char* what;
    int passwords;                 // password fields on the login page; -1: a search form only
    std::vector<const char*> loaded;  // manifests of the site that do not recognize the page
    bool alien;
    std::int32_t command;
    std::optional<std::int32_t> code;  // the block sent
    const char* line;
  };
  const case_t cases[] = {
      {.what = "password required, page without one", .passwords = -1, .loaded = {}, .alien = false,
       .command = ffagent_window::menu_train_with_password, .code = std::nullopt,
       .line = "no valid controls for training"},
      {.what = "two passwords and the site's own manifests: a password change", .passwords = 2,
       .loaded = {"a.xml", "b.xml"}, .alien = false, .command = ffagent_window::menu_add_profile,
       .code = ffactions::block_change_password, .line = "currentoperation::changepassword"},
      {.what = "two passwords but a foreign manifest: a new manifest", .passwords = 2, .loaded = {"a.xml"},
       .alien = true, .command = ffagent_window::menu_add_profile, .code = ffactions::block_create_manifest,
       .line = "currentoperation::createmanifest"},
      {.what = "two passwords, no manifests loaded: a new manifest", .passwords = 2, .loaded = {}, .alien = false,
       .command = ffagent_window::menu_add_profile, .code = ffactions::block_create_manifest,
       .line = "currentoperation::createmanifest"},
      {.what = "a page without editable fields sends nothing", .passwords = -2, .loaded = {}, .alien = false,
       .command = ffagent_window::menu_add_profile, .code = std::nullopt,
       .line = "createmanifest_from_controls InitManifest: Form has no editable controls."},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    manifests.clear();
    for (const char* name : c.loaded)
      manifests.push_back(manifest_of({login_form("https://bank.test/elsewhere")}, name, c.alien));
    docmodel::page_t page("https://bank.test/login");
    if (c.passwords >= 0) {
      page = login_page("https://bank.test/login", c.passwords);
    } else if (c.passwords == -1) {
      auto& form = page.top().body().add("form", {{"name", "search"}});
      form.add("input", {{"type", "text"}, {"name", "q"}});
      form.add("input", {{"type", "submit"}, {"name", "go"}});
    } else {
      page.top().body().add("form", {{"name", "f"}}).add("input", {{"type", "checkbox"}, {"name", "c"}});
    }
    nsCOMPtr<nsIDOMDocument> doc = activate(page);
    services.recognition->update_page_state(doc);
    channel->blocks.clear();
    capture_t trace;
    menu(c.command);
    if (c.code) {
      auto out = sent<ffactions::training_request_t>(0, *c.code);
      std::string names;
      for (const char* n : c.loaded) names += std::string(names.empty() ? "" : "\n") + n;
      EXPECT_EQ(out.domain_manifest_names, names);
      EXPECT_EQ(out.new_manifest_xml.empty(), *c.code == ffactions::block_change_password);
    } else {
      EXPECT_TRUE(channel->blocks.empty());
      EXPECT_FALSE(tracker.operations().contains(tracker.document_id(doc)));
    }
    EXPECT_TRUE(trace.contains(c.line)) << trace.dump();
    tracker.erase_operation(tracker.document_id(doc));
  }
}

TEST_F(PageJob, ProfileOperationsNameTheRecognizedManifest) {
  struct case_t {
    const char* what;
    std::int32_t command;
    bool recognized;
    std::optional<std::int32_t> operation;  // of the code-3 block, none: no block
    const char* line;
  };
  const case_t cases[] = {
      {.what = "add profile on a recognized page", .command = ffagent_window::menu_add_profile, .recognized = true,
       .operation = 1, .line = nullptr},
      {.what = "edit profile", .command = ffagent_window::menu_edit_profile, .recognized = true, .operation = 3,
       .line = nullptr},
      {.what = "edit profile on an unknown page", .command = ffagent_window::menu_edit_profile, .recognized = false,
       .operation = std::nullopt, .line = "null page state"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    manifests.clear();
    manifests.push_back(manifest_of({login_form(c.recognized ? "" : "https://elsewhere.test/")}, "bank.xml", true));
    docmodel::page_t page = login_page("https://bank.test/login");
    nsCOMPtr<nsIDOMDocument> doc = activate(page);
    ASSERT_TRUE(services.recognition->update_page_state(doc) == c.recognized);
    channel->blocks.clear();
    capture_t trace;
    menu(c.command);
    if (c.operation) {
      auto out = sent<ffactions::agent_request_t>(0, ffactions::block_profile_operation);
      EXPECT_EQ(out.operation, *c.operation);
      EXPECT_EQ(out.manifest_name, u"alien|bank.xml");
      EXPECT_EQ(out.profile_index, -1);
      EXPECT_EQ(out.request_id, tracker.document_id(doc));
    } else {
      for (const auto& b : channel->blocks) EXPECT_NE(b.code, std::uint32_t(ffactions::block_profile_operation));
    }
    if (c.line) {
      EXPECT_TRUE(trace.contains(c.line)) << trace.dump();
    }
    tracker.erase_operation(tracker.document_id(doc));
  }
}

TEST_F(PageJob, TheUsersPromptChoicesChangeTheSettingTheListAndTheIcon) {
  struct case_t {
    const char* what;
    std::int32_t command;
    const char16_t* setting_before;  // nullptr: absent
    int dialog_choice;
    std::optional<int> offered;       // the dialog's initial choice
    const char16_t* setting_after;    // nullptr: unchanged
    bool listed;
    bool hidden;
  };
  const case_t cases[] = {
      {.what = "never prompt", .command = ffagent_window::menu_dont_prompt_global, .setting_before = nullptr,
       .dialog_choice = 0, .offered = std::nullopt, .setting_after = u"-1", .listed = false, .hidden = true},
      {.what = "never on this page", .command = ffagent_window::menu_dont_prompt_local, .setting_before = nullptr,
       .dialog_choice = 0, .offered = std::nullopt, .setting_after = nullptr, .listed = true, .hidden = true},
      {.what = "settings dialog, prompting on, user keeps it", .command = ffagent_window::menu_icon_settings,
       .setting_before = u"1", .dialog_choice = 0, .offered = 0, .setting_after = nullptr, .listed = false,
       .hidden = false},
      {.what = "settings dialog, 0 counts as on, user picks this page", .command = ffagent_window::menu_icon_settings,
       .setting_before = u"0", .dialog_choice = 1, .offered = 0, .setting_after = nullptr, .listed = true,
       .hidden = true},
      {.what = "settings dialog, prompting off, user picks never", .command = ffagent_window::menu_icon_settings,
       .setting_before = u"-1", .dialog_choice = 2, .offered = 2, .setting_after = u"-1", .listed = false,
       .hidden = true},
      {.what = "settings dialog, unreadable setting counts as on", .command = ffagent_window::menu_icon_settings,
       .setting_before = u"yes", .dialog_choice = 7, .offered = 0, .setting_after = nullptr, .listed = false,
       .hidden = false},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    settings->erase(u"show_training_prompt");
    if (c.setting_before) settings->put(u"show_training_prompt", c.setting_before);
    environment->never_prompt.clear();
    environment->offered.reset();
    environment->choice = c.dialog_choice;
    feedback->calls.clear();
    docmodel::page_t page = login_page("https://bank.test/login?x=1");
    activate(page);
    menu(c.command);
    EXPECT_EQ(environment->offered, c.offered);
    std::optional<std::u16string> after = settings->value(u"show_training_prompt");
    if (c.setting_after) {
      EXPECT_EQ(after, std::u16string(c.setting_after));
    } else {
      EXPECT_EQ(after, c.setting_before ? std::optional<std::u16string>(c.setting_before) : std::nullopt);
    }
    EXPECT_EQ(environment->never_prompt,
              c.listed ? std::vector<std::u16string>{u"https://bank.test/login?x=1"} : std::vector<std::u16string>{});
    EXPECT_EQ(feedback->calls, c.hidden ? std::vector<std::string>{"hide"} : std::vector<std::string>{});
  }
}

TEST_F(PageJob, ListsAndDialogsNeedAPageWithAnAddress) {
  for (std::int32_t command : {ffagent_window::menu_dont_prompt_local, ffagent_window::menu_icon_settings}) {
    SCOPED_TRACE(command);
    docmodel::page_t page("");
    activate(page);
    capture_t trace;
    menu(command);
    EXPECT_TRUE(trace.contains("documenturl is empty")) << trace.dump();
    EXPECT_TRUE(environment->never_prompt.empty());
    EXPECT_FALSE(environment->offered.has_value());
  }
}

TEST_F(PageJob, HighlightSendsTheFieldsVisiblePartOnScreen) {
  struct case_t {
    const char* what;
    std::optional<screen_rect_t> area;
    bool sent;
  };
  const case_t cases[] = {
      {.what = "content window at (1000, 500)", .area = screen_rect_t{1000, 500, 1800, 1100}, .sent = true},
      {.what = "no window to draw over", .area = std::nullopt, .sent = false},
      {.what = "the field lies outside the content area", .area = screen_rect_t{1000, 500, 1001, 501}, .sent = false},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    channel->blocks.clear();
    docmodel::page_t page = login_page("https://bank.test/login");
    page.by_id("pw")->set_rect(10, 40, 110, 60);
    nsCOMPtr<nsIDOMDocument> doc = activate(page);
    menu(ffagent_window::menu_request_fillin);
    ASSERT_EQ(channel->blocks.size(), 1u);
    channel->blocks.clear();
    environment->area = c.area;
    ffactions::highlight_notice_t highlight;
    highlight.request_id = tracker.document_id(doc);
    highlight.acc_id = 1;  // the password field
    highlight.highlight_agent = 77;
    capture_t trace;
    notice(3, qvtest::block_of_record(highlight));
    if (c.sent) {
      auto out = sent<ffactions::highlight_rect_t>(0, ffactions::block_highlight_rect);
      EXPECT_EQ(out.rect, (ffactions::rect32_t{1010, 540, 1110, 560}));
      EXPECT_EQ(out.highlight_agent, 77);
    } else {
      EXPECT_TRUE(channel->blocks.empty());
    }
    if (!c.area) {
      EXPECT_TRUE(trace.contains("CDOMWindowUtils(cpdomw).getContentRect(rtContent)")) << trace.dump();
    }
    tracker.erase_operation(tracker.document_id(doc));
  }
}

TEST_F(PageJob, LogonManagerAndHelpGoToTheAgentsWindow) {
  struct case_t {
    const char* what;
    bool recognized;
    bool personal;
    bool agent_alive;
    std::optional<std::uint32_t> help_topic;
  };
  const case_t cases[] = {
      {.what = "trained page, personal mode", .recognized = true, .personal = true, .agent_alive = true,
       .help_topic = 8},
      {.what = "trained page, not personal", .recognized = true, .personal = false, .agent_alive = true,
       .help_topic = 1},
      {.what = "unknown page, personal mode", .recognized = false, .personal = true, .agent_alive = true,
       .help_topic = 1},
      {.what = "no Agent window", .recognized = true, .personal = true, .agent_alive = false,
       .help_topic = std::nullopt},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    manifests.clear();
    manifests.push_back(manifest_of({login_form(c.recognized ? "" : "https://elsewhere.test/")}, "bank.xml"));
    flags.personal_mode = c.personal;
    windows->live = {kTarget, kRequester};
    if (c.agent_alive) windows->live.insert(kAgent);
    docmodel::page_t page = login_page("https://bank.test/login");
    nsCOMPtr<nsIDOMDocument> doc = activate(page);
    services.recognition->update_page_state(doc);
    channel->relays.clear();
    channel->texts.clear();
    menu(ffagent_window::menu_help);
    std::optional<std::uint32_t> topic;
    for (const auto& r : channel->relays)
      if (r.message == m().spawn_help && r.target == kAgent) topic = r.lparam;
    EXPECT_EQ(topic, c.help_topic);
    menu(ffagent_window::menu_logon_manager);
    ASSERT_EQ(channel->texts.size(), 1u);
    EXPECT_EQ(channel->texts[0].message, m().spawn_flm);
    EXPECT_EQ(channel->texts[0].text, std::to_string(kTarget));
    EXPECT_EQ(channel->texts[0].name, c.recognized ? "bank.xml" : "");
  }
}

TEST_F(PageJob, TheAgentsManifestsChangedRecognizesAnewAndShowsOrHidesTheIcon) {
  docmodel::page_t page = login_page("https://bank.test/login");
  nsCOMPtr<nsIDOMDocument> doc = activate(page);
  manifests.clear();
  action(4);
  manifests.push_back(manifest_of({login_form("")}, "bank.xml"));
  action(4);
  EXPECT_EQ(feedback->calls, (std::vector<std::string>{"show 1", "show 0"}))
      << "unknown logon page: the training prompt; then the recognized page";
  EXPECT_TRUE(services.page_states->page_is_trained(doc));
}

}  // namespace
}  // namespace qvext::handlers
