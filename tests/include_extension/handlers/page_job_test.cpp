// The Agent's requests on a real page with real recognition: the fill-in request that goes out
// for a recognized page and the data notice that fills it, the profile operations, the user's
// lists and dialogs, highlighting, and the requests that must send nothing.
#include "include_extension/handlers/page_job_fixture.h"

namespace qvext::handlers {
namespace {

using fixture::capture_t;
using fixture::kAgent;
using fixture::kPassword;
using fixture::kRequester;
using fixture::kTarget;
using fixture::login_form;
using fixture::login_page;
using fixture::manifest_of;
using fixture::PageJob;

// A fill-in request with a recognized page. SetUp loaded a bank.xml whose logon form has an empty
// address, and that manifest recognizes this page. action(1) forwards an action request from
// kRequester. It should relay one fill-in reply and send one block_fillin_request. The data notice
// then fills the page, submits it and closes the operation.
TEST_F(PageJob, TheAgentsFillInRequestGoesOutAndItsDataFillsAndSubmitsThePage) {
  docmodel::page_t page = login_page("https://bank.test/login");
  nsCOMPtr<nsIDOMDocument> doc = activate(page);
  capture_t trace;
  ffactions::fillin_request_t request;
  action(1);
  // fillin_replies keeps the lparam of each relayed fill-in reply. A sent request gives exactly
  // one reply, 50. A busy document gives 51, and a cancelled choice gives none (see
  // FillInOutcomes).
  EXPECT_EQ(fillin_replies(), std::vector<std::uint32_t>{50}) << trace.dump();
  auto out = sent<ffactions::agent_request_t>(0, ffactions::block_fillin_request);
  // The operation is keyed by the document's ID. The data notice must carry this same number as
  // request_id, or it is refused, as the next test shows with an offset of 1.
  EXPECT_EQ(out.request_id, tracker.document_id(doc));
  EXPECT_EQ(out.manifest_name, u"bank.xml");
  // current_form is the position of the recognized form in bank.xml; its only form sits at
  // position 0. profile_index -1 leaves the choice of profile to the Agent.
  EXPECT_EQ(out.current_form, 0);
  EXPECT_EQ(out.profile_index, -1);
  EXPECT_EQ(out.target_window, kTarget);
  EXPECT_TRUE(tracker.operations().contains(out.request_id));

  // Actions recorded so far are dropped, so the click checked below can only come from the data
  // notice.
  page.clear_actions();
  // data_for carries user "alice", password kPassword and submit_profile 1. notice stores the
  // block where the channel hands it to the window, then forwards an Agent request with wparam 4.
  notice(4, qvtest::block_of_record(data_for(out.request_id)));
  EXPECT_EQ(page.by_id("user")->value(), u"alice");
  EXPECT_EQ(page.by_id("pw")->value(), u"s3cret-Pa55");
  bool clicked = false;
  // rfind with position 0 is a prefix test: some action's text starts with "click".
  for (const std::string& text : page.action_texts()) clicked |= text.rfind("click", 0) == 0;
  EXPECT_TRUE(clicked) << ::testing::PrintToString(page.action_texts());
  // Delivered: the document is free for the next operation.
  EXPECT_FALSE(tracker.operations().contains(out.request_id));
  // The password passed through the whole request and fill, yet no trace line may contain it.
  EXPECT_FALSE(trace.contains(kPassword)) << "a credential reached a trace line";
}

// A data notice that names another document, or whose block is cut short, must write nothing. It
// must also leave the document's operation waiting, and trace the reason.
TEST_F(PageJob, DataThatIsNotForThisDocumentOrNotWholeFillsNothing) {
  struct case_t {
    const char* what;
    // With an offset of 1 the notice's request_id is the document ID plus one, so it names no
    // operation of this document.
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
    // Here the fill-in comes from the icon menu, not from action(1). Either way, one request block
    // marks the operation as pending.
    menu(ffagent_window::menu_request_fillin);
    ASSERT_EQ(channel->blocks.size(), 1u);
    std::vector<std::uint8_t> block = qvtest::block_of_record(data_for(tracker.document_id(doc) + c.id_offset));
    // Dropping the last 9 bytes leaves a block the reader cannot decode whole; this is traced as
    // "bad block from the Agent".
    if (c.cut_short) block.resize(block.size() - 9);
    page.clear_actions();
    capture_t trace;
    notice(4, std::move(block));
    EXPECT_TRUE(page.action_texts().empty()) << ::testing::PrintToString(page.action_texts());
    EXPECT_EQ(page.by_id("pw")->value(), u"");
    EXPECT_TRUE(trace.contains(c.line)) << trace.dump();
    // A refused notice does not consume the operation. It is erased by hand so that no pending
    // operation is left behind for the next case.
    EXPECT_TRUE(tracker.operations().contains(tracker.document_id(doc))) << "the operation still waits";
    tracker.erase_operation(tracker.document_id(doc));
  }
}

// The operation is started directly as a password change, with an empty manifest. The two data
// items are then placed by position: old into the first password field, new into the second and
// third. The text field stays empty.
TEST_F(PageJob, APasswordChangeOperationFillsThePasswordFieldsByPositionAndIgnoresTheManifest) {
  // Old, new and confirmation: items 0, 1 and 1.
  docmodel::page_t page = login_page("https://bank.test/change", 3);
  nsCOMPtr<nsIDOMDocument> doc = activate(page);
  ASSERT_TRUE(tracker.start_operation(doc, documents::op_changepassword, manifests::manifest{},
                                      [](std::uint32_t) { return true; }));
  ffactions::data_notice_t data;
  data.request_id = tracker.document_id(doc);
  // A manifest text that cannot be parsed does not stop the fill, so this path never reads it.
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

// Each case sets the number of manifests that recognize the page, the chooser's answer and whether
// an operation is already pending. It then checks the relayed replies, the fill-in blocks and the
// trace.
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
    // With no recognizing form, the site still gets a manifest, but for another address. The page
    // counts as untrained: the reply is 50, no fill-in block goes out, and "This is not our page
    // yet" is traced.
    if (c.forms == 0) manifests.push_back(manifest_of({login_form("https://elsewhere.test/")}, "other.xml"));
    for (int i = 0; i < c.forms; ++i)
      manifests.push_back(manifest_of({login_form("", "Form " + std::to_string(i))}, "f" + std::to_string(i) + ".xml"));
    // The chooser runs when more than one form is recognized. nullopt plays a cancel, which sends
    // neither a reply nor a block.
    chooser->pick = c.pick;
    docmodel::page_t page = login_page("https://bank.test/login");
    nsCOMPtr<nsIDOMDocument> doc = activate(page);
    // A pending create-manifest operation makes the document busy: the fill-in answers 51, traces
    // "busy" and sends no block.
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
    // Only fill-in blocks are counted; other blocks the request may send are ignored.
    for (const auto& b : channel->blocks) fillins += b.code == ffactions::block_fillin_request;
    EXPECT_EQ(fillins, c.blocks);
    if (c.line) {
      EXPECT_TRUE(trace.contains(c.line)) << trace.dump();
    }
    // The user's pick of index 1 must show up as f1.xml in the request's manifest name.
    if (c.pick == 1 && c.blocks == 1) {
      EXPECT_EQ(sent<ffactions::agent_request_t>(0, ffactions::block_fillin_request).manifest_name, u"f1.xml");
    }
    // The erase clears whatever this case left pending: the busy operation, or the one the fill-in
    // started.
    tracker.erase_operation(tracker.document_id(doc));
  }
}

// Training on an unrecognized page sends a create-manifest request. Its new manifest must parse,
// must match the controls of the page it came from, and, once stored, must recognize that page.
TEST_F(PageJob, TrainingSendsAManifestThatRecognizesThePageItCameFrom) {
  manifests.clear();
  manifests.push_back(manifest_of({login_form("https://bank.test/other")}, "older.xml"));
  // The third argument marks third.xml alien. Its name still goes into the request's list, but
  // without the prefix.
  manifests.push_back(manifest_of({login_form("https://bank.test/third")}, "third.xml", true));
  docmodel::page_t page = login_page("https://bank.test/login");
  // A framework-made id with ":" in it must survive the trip through the detection names.
  page.by_id("user")->set("id", "form:user");
  nsCOMPtr<nsIDOMDocument> doc = activate(page);
  // Both manifests name other addresses of bank.test, so neither recognizes the page.
  EXPECT_FALSE(recognize(doc)) << "as at activation";
  capture_t trace;
  menu(ffagent_window::menu_add_profile);
  auto out = sent<ffactions::training_request_t>(0, ffactions::block_create_manifest);
  EXPECT_EQ(out.request_id, tracker.document_id(doc));
  // The site's manifest names are joined by newlines, in the order the source returns them.
  EXPECT_EQ(out.domain_manifest_names, "older.xml\nthird.xml") << "file names without the alien prefix";
  EXPECT_EQ(out.target_window, kTarget);
  EXPECT_TRUE(trace.contains("currentoperation::createmanifest")) << trace.dump();
  EXPECT_TRUE(tracker.operations().contains(out.request_id));

  manifests::manifest trained;
  ASSERT_TRUE(manifests::loadM_properlyS("trained.xml", out.new_manifest_xml, trained)) << out.new_manifest_xml;
  ASSERT_EQ(trained.forms.size(), 1u);
  const manifests::form& form = trained.forms[0];
  // The ":" of "form:user" is stored in the detection names in the escaped form "^2dot;". The test
  // asserts that form, so a change to the escaping breaks recognition of such ids.
  EXPECT_NE(form.detection.names.find("form^2dot;user"), std::string::npos) << form.detection.names;
  std::size_t passwords = 0;
  for (const manifests::field& f : form.fields) {
    EXPECT_EQ(f.accid, f.fieldid);
    passwords += f.password;
  }
  EXPECT_EQ(passwords, 1u);
  // The controls are collected again from the live document. The trained form must match them
  // through its own key table, just as recognition would.
  controls::ffcontrols collected(doc);
  std::optional<controls::key_table_t> keys = controls::form_key_table(form);
  ASSERT_TRUE(keys.has_value());
  EXPECT_TRUE(collected.form_match(form, &*keys)) << out.new_manifest_xml;

  // Stored by the Agent, the new manifest recognizes the page on the next look.
  tracker.erase_operation(out.request_id);
  trained.filename = "trained.xml";
  manifests.push_back(trained);
  EXPECT_TRUE(recognize(doc));
  EXPECT_EQ(window.recognition().page_facts(doc).first_recognized, "trained.xml");
}

// The training command, the page's password fields and the site's manifests together decide the
// outcome. Two password fields with the site's own manifests give a password change. Two password
// fields with only alien manifests, or with none, give a new manifest. Pages with no suitable
// controls give nothing.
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
      // A non-negative count builds the standard login page with that many password fields. The
      // other two branches build a search form only (-1) or a lone checkbox (-2).
      page = login_page("https://bank.test/login", c.passwords);
    } else if (c.passwords == -1) {
      auto& form = page.top().body().add("form", {{"name", "search"}});
      form.add("input", {{"type", "text"}, {"name", "q"}});
      form.add("input", {{"type", "submit"}, {"name", "go"}});
    } else {
      page.top().body().add("form", {{"name", "f"}}).add("input", {{"type", "checkbox"}, {"name", "c"}});
    }
    nsCOMPtr<nsIDOMDocument> doc = activate(page);
    // The page is recognized once, as activation does. The result is ignored because no manifest
    // here matches.
    recognize(doc);
    channel->blocks.clear();
    capture_t trace;
    menu(c.command);
    if (c.code) {
      auto out = sent<ffactions::training_request_t>(0, *c.code);
      std::string names;
      // The expected list is built the way the request joins names: newline-separated, and empty
      // when nothing is loaded.
      for (const char* n : c.loaded) names += std::string(names.empty() ? "" : "\n") + n;
      EXPECT_EQ(out.domain_manifest_names, names);
      // A password change carries no new manifest text; a create-manifest request always carries
      // one.
      EXPECT_EQ(out.new_manifest_xml.empty(), *c.code == ffactions::block_change_password);
    } else {
      EXPECT_TRUE(channel->blocks.empty());
      // When nothing is sent, no operation may be left pending on the document either.
      EXPECT_FALSE(tracker.operations().contains(tracker.document_id(doc)));
    }
    EXPECT_TRUE(trace.contains(c.line)) << trace.dump();
    tracker.erase_operation(tracker.document_id(doc));
  }
}

// Add and edit profile on a recognized page send a profile-operation block. Its operation number
// is 1 for add and 3 for edit, and it names the recognized manifest. Editing on an unknown page
// sends no such block and traces "null page state".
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
    // The manifest is alien, so the profile block names it as "alien|bank.xml", unlike the
    // training list, which strips the prefix. An empty address recognizes the page; elsewhere.test
    // does not.
    manifests.push_back(manifest_of({login_form(c.recognized ? "" : "https://elsewhere.test/")}, "bank.xml", true));
    docmodel::page_t page = login_page("https://bank.test/login");
    nsCOMPtr<nsIDOMDocument> doc = activate(page);
    ASSERT_TRUE(recognize(doc) == c.recognized);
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
      // Only profile-operation blocks are ruled out; the unknown page may still send other blocks.
      for (const auto& b : channel->blocks) EXPECT_NE(b.code, std::uint32_t(ffactions::block_profile_operation));
    }
    if (c.line) {
      EXPECT_TRUE(trace.contains(c.line)) << trace.dump();
    }
    tracker.erase_operation(tracker.document_id(doc));
  }
}

// Each case is a prompt setting and a menu command, with the dialog's choice where one runs. The
// test checks the setting afterwards, the never-prompt list and whether the icon was hidden.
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
    // The setting is erased first, so a case with setting_before nullptr really starts with no
    // setting.
    settings->erase(u"show_training_prompt");
    if (c.setting_before) settings->put(u"show_training_prompt", c.setting_before);
    environment->never_prompt.clear();
    environment->offered.reset();
    environment->choice = c.dialog_choice;
    feedback->calls.clear();
    // The query string is kept: a listed page is recorded under its full address, "?x=1" included.
    docmodel::page_t page = login_page("https://bank.test/login?x=1");
    activate(page);
    menu(c.command);
    // The dialog's initial choice follows the setting. "1", "0" and an unreadable "yes" all offer
    // 0, "-1" offers 2, and the commands without a dialog leave offered empty.
    EXPECT_EQ(environment->offered, c.offered);
    std::optional<std::u16string> after = settings->value(u"show_training_prompt");
    if (c.setting_after) {
      EXPECT_EQ(after, std::u16string(c.setting_after));
    } else {
      // With no expected change, the setting must be exactly as before, absent included. A dialog
      // choice of 0 or 7 therefore writes nothing.
      EXPECT_EQ(after, c.setting_before ? std::optional<std::u16string>(c.setting_before) : std::nullopt);
    }
    EXPECT_EQ(environment->never_prompt,
              c.listed ? std::vector<std::u16string>{u"https://bank.test/login?x=1"} : std::vector<std::u16string>{});
    // Only the choices that stop prompting hide the icon: never, this page, or "-1" kept. Keeping
    // prompting on records no show or hide call at all.
    EXPECT_EQ(feedback->shows(), c.hidden ? std::vector<std::string>{"hide"} : std::vector<std::string>{});
  }
}

// The icon settings dialog belongs to the window the user works in on the browser's thread,
// not to the browser window the component was made for.
TEST_F(PageJob, TheIconSettingsDialogIsOwnedByTheActiveWindow) {
  // kPrompt and kOtherBrowserWindow are made live beside kTarget so they can be reported as the
  // active window. The dialog's owner follows the active window, and falls back to kTarget when
  // none is active.
  constexpr window_handle_t kPrompt = 0x400, kOtherBrowserWindow = 0x500;
  const struct {
    const char* what;
    window_handle_t active;
    window_handle_t owner;
  } cases[] = {
      {"a prompt the browser window has open", kPrompt, kPrompt},
      {"another browser window of the thread", kOtherBrowserWindow, kOtherBrowserWindow},
      {"the browser window itself", kTarget, kTarget},
      {"none active: the browser window", 0, kTarget},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    windows->live.insert({kPrompt, kOtherBrowserWindow});
    environment->active = c.active;
    environment->offered.reset();
    environment->owner = 0;
    docmodel::page_t page = login_page("https://bank.test/login");
    activate(page);
    menu(ffagent_window::menu_icon_settings);
    ASSERT_TRUE(environment->offered.has_value()) << "the dialog ran";
    EXPECT_EQ(environment->owner, c.owner);
  }
}

// With an empty document address, neither the page list nor the settings dialog runs. Both
// commands trace "documenturl is empty" and leave the list and the dialog untouched.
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

// The pw field's rectangle is set in page coordinates, and the highlight notice asks for it. The
// rectangle sent is that box moved by the content area's origin. Nothing is sent when there is no
// area, or when the field falls outside it.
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
    // A fill-in request goes out first. Its block is then cleared so that only the highlight reply
    // is counted.
    menu(ffagent_window::menu_request_fillin);
    ASSERT_EQ(channel->blocks.size(), 1u);
    channel->blocks.clear();
    environment->area = c.area;
    ffactions::highlight_notice_t highlight;
    highlight.request_id = tracker.document_id(doc);
    highlight.acc_id = 1;  // the password field
    // highlight_agent is not interpreted here. It comes back unchanged in the rectangle block.
    highlight.highlight_agent = 77;
    capture_t trace;
    notice(3, qvtest::block_of_record(highlight));
    if (c.sent) {
      auto out = sent<ffactions::highlight_rect_t>(0, ffactions::block_highlight_rect);
      // Worked example: the field box (10, 40, 110, 60) plus the origin (1000, 500) gives (1010,
      // 540, 1110, 560).
      EXPECT_EQ(out.rect, (ffactions::rect32_t{1010, 540, 1110, 560}));
      EXPECT_EQ(out.highlight_agent, 77);
    } else {
      EXPECT_TRUE(channel->blocks.empty());
    }
    // When highlight_area returns false, the content-rect call is traced as the failure. The
    // out-of-area case sends nothing but is not checked for a trace line.
    if (!c.area) {
      EXPECT_TRUE(trace.contains("CDOMWindowUtils(cpdomw).getContentRect(rtContent)")) << trace.dump();
    }
    tracker.erase_operation(tracker.document_id(doc));
  }
}

// Help goes to the Agent's window as a spawn_help relay. Its topic is 8 only on a recognized page
// in personal mode, 1 otherwise, and nothing when the Agent's window is not live. The logon
// manager sends one text message in every case, even with no Agent window.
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
    flags->personal_mode = c.personal;
    // The live windows are reset for each case; kAgent is added only when the Agent is meant to be
    // alive.
    windows->live = {kTarget, kRequester};
    if (c.agent_alive) windows->live.insert(kAgent);
    docmodel::page_t page = login_page("https://bank.test/login");
    nsCOMPtr<nsIDOMDocument> doc = activate(page);
    recognize(doc);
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
    // The text is the target window's handle in decimal: kTarget 0x100 becomes "256".
    EXPECT_EQ(channel->texts[0].text, std::to_string(kTarget));
    // The recognized manifest's name goes with the logon manager request; an unknown page sends an
    // empty name.
    EXPECT_EQ(channel->texts[0].name, c.recognized ? "bank.xml" : "");
  }
}

// Request 4 makes the window recognize the active document again with the current manifests, then
// show the icon accordingly.
TEST_F(PageJob, TheAgentsManifestsChangedRecognizesAnewAndShowsOrHidesTheIcon) {
  docmodel::page_t page = login_page("https://bank.test/login");
  nsCOMPtr<nsIDOMDocument> doc = activate(page);
  // The manifests are cleared after activation, so the first action(4) finds none and shows "show
  // 1". After bank.xml is added, the second finds the page and shows "show 0".
  manifests.clear();
  action(4);
  manifests.push_back(manifest_of({login_form("")}, "bank.xml"));
  action(4);
  EXPECT_EQ(feedback->shows(), (std::vector<std::string>{"show 1", "show 0"}))
      << "unknown logon page: the training prompt; then the recognized page";
  EXPECT_TRUE(window.page_states().page_is_trained(doc));
}

}  // namespace
}  // namespace qvext::handlers
