// The handler slots on a document-model page: every slot is reached from its message and runs
// in its trace scope; fill-in and check requests are answered once; the version notice turns
// the component on and off; the page queries ask about the active document. And the message
// window that the component's collaborators see.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent/protocol/protocol_fakes.h"
#include "docmodel/page.h"
#include "include_extension/handlers/agent_link.h"
#include "include_extension/handlers/request_handlers.h"
#include "tracecore/test_sink.h"

namespace qvext::handlers {
namespace {

using tracecore::testing::capture_t;

constexpr window_handle_t kTarget = 0x100;
constexpr window_handle_t kAgent = 0x200;
constexpr window_handle_t kRequester = 0x300;

std::uint32_t g_tick = 0x7000;
std::uint32_t next_tick() { return g_tick++; }

// Answers the page queries as set and notes which document each was asked about.
struct page_states_t final : page_state_cache_t {
  bool trained = false, password_change = false, good_for_logon = false;
  manifest_icon_options_t options;
  std::vector<nsISupports*> asked;
  void erase(std::uint32_t) override {}
  bool page_is_trained(nsISupports* d) override { return note(d, trained); }
  bool screen_is_password_change(nsISupports* d) override { return note(d, password_change); }
  bool page_is_good_for_logon(nsISupports* d) override { return note(d, good_for_logon); }
  manifest_icon_options_t page_manifest_options(nsISupports* d) override {
    asked.push_back(d);
    return options;
  }
  bool note(nsISupports* d, bool answer) {
    asked.push_back(d);
    return answer;
  }
};

struct feedback_t final : feedback_display_t {
  std::vector<std::string> calls;
  bool create_throws = false;
  void create(std::uintptr_t, std::uintptr_t, icon_command_fn) override {
    calls.push_back("create");
    if (create_throws) throw std::runtime_error("no feedback image");
  }
  void destroy() override { calls.push_back("destroy"); }
  void on_browser_message(std::uint32_t, std::uintptr_t, std::intptr_t) override {}
  void on_finger_activity(std::uintptr_t, std::intptr_t) override {}
  void hide() override { calls.push_back("hide"); }
  void show(const std::u16string&, feedback_mode) override { calls.push_back("show"); }
};

class Handlers : public ::testing::Test {
 protected:
  void SetUp() override {
    windows->live = {kTarget, kAgent, kRequester};
    services.page_states = page_states;
    services.fill_defaults();
    handlers = std::make_unique<request_handlers_t>(
        context, services,
        ffagent_window::ffcomm_t::links_t{channel, windows, std::make_shared<qvtest::fake_feedback_t>(), nullptr});
    ASSERT_TRUE(handlers->create_window(kTarget, kAgent));
    channel->blocks.clear();
  }
  void activate() { ASSERT_TRUE(tracker.activate(page.document())); }
  const ffagent_window::registered_messages_t& m() { return windows->numbers; }
  void forward(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam) {
    ffagent_window::forwarded_message_t record{std::uint32_t(kTarget), message, wparam, lparam};
    handlers->window_procedure(m().hook_ffwm, 0, reinterpret_cast<std::intptr_t>(&record));
  }
  void notice(std::int32_t value, std::vector<std::uint8_t> block) {
    channel->block_to_ff = std::move(block);
    forward(m().agent_request, std::uint32_t(value), 0);
  }

  docmodel::page_t page{"https://bank.test/login"};
  documents::document_tracker_t tracker{&next_tick};
  bool agent_present = false;
  handler_context_t context{tracker, agent_present, kTarget, kAgent};
  std::shared_ptr<page_states_t> page_states = std::make_shared<page_states_t>();
  extension_services_t services;
  std::shared_ptr<qvtest::fake_channel_t> channel = std::make_shared<qvtest::fake_channel_t>();
  std::shared_ptr<qvtest::fake_windows_t> windows = std::make_shared<qvtest::fake_windows_t>();
  std::unique_ptr<request_handlers_t> handlers;
};

TEST_F(Handlers, EverySlotIsReachedFromItsMessageAndTraced) {
  enum class via { notice, action, menu };
  struct case_t {
    const char* what;
    via path;
    std::int32_t value;
    const char* scope = nullptr;  // the trace scope the slot runs in
    const char* line = nullptr;   // or a line it traces
  };
  const case_t cases[] = {
      {.what = "notice 1", .path = via::notice, .value = 1, .scope = "QVIntrn::onrequestaborted"},
      {.what = "notice 2", .path = via::notice, .value = 2, .line = "QVIntrn::onqvagentversion version is OK"},
      {.what = "notice 3", .path = via::notice, .value = 3, .scope = "QVIntrn::onhighlight"},
      {.what = "notice 4", .path = via::notice, .value = 4, .scope = "QVIntrn::onsenddata"},
      {.what = "action 1", .path = via::action, .value = 1, .scope = "QVIntrn::onfillin"},
      {.what = "action 2", .path = via::action, .value = 2, .scope = "QVIntrn::onchecklogon"},
      {.what = "action 3", .path = via::action, .value = 3, .scope = "QVIntrn::onstarttraining"},
      {.what = "action 4", .path = via::action, .value = 4, .scope = "QVIntrn::oncacheupdated"},
      {.what = "menu 29001", .path = via::menu, .value = 29001, .scope = "QVIntrn::onaddprofile"},
      {.what = "menu 29002", .path = via::menu, .value = 29002, .scope = "QVIntrn::oneditprofile"},
      {.what = "menu 29003", .path = via::menu, .value = 29003, .scope = "QVIntrn::onstartFLM"},
      {.what = "menu 29005", .path = via::menu, .value = 29005, .scope = "QVIntrn::ondontprompttrainG"},
      {.what = "menu 29006", .path = via::menu, .value = 29006, .scope = "QVIntrn::ondontprompttrainL"},
      {.what = "menu 29007", .path = via::menu, .value = 29007, .scope = "QVIntrn::onhelp"},
      {.what = "menu 29009", .path = via::menu, .value = 29009, .scope = "QVIntrn::onshowiconsettings"},
      {.what = "menu 29010", .path = via::menu, .value = 29010, .scope = "QVIntrn::onrequestfillin"},
      {.what = "menu 29011 on an untrained page", .path = via::menu, .value = 29011,
       .scope = "QVIntrn::onstarttraining"},
      {.what = "menu 29012", .path = via::menu, .value = 29012, .scope = "QVIntrn::startTraining"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    capture_t trace;
    switch (c.path) {
      case via::notice: notice(c.value, qvtest::block_of_record(ffactions::version_notice_t{0x4300})); break;
      case via::action: forward(m().action_request, std::uint32_t(kRequester), std::uint32_t(c.value)); break;
      case via::menu: handlers->run_icon_command(c.value); break;
    }
    if (c.scope) {
      EXPECT_TRUE(trace.has('<', c.scope)) << trace.dump();
    } else {
      EXPECT_TRUE(trace.contains(c.line)) << trace.dump();
    }
  }
}

TEST_F(Handlers, ACheckRequestIsAnsweredFromThePageState) {
  struct case_t {
    const char* what;
    bool active;
    bool trained;
    std::uint32_t reply;
    const char* line;
  };
  const case_t cases[] = {
      {.what = "no active document", .active = false, .trained = true, .reply = 61, .line = "null document"},
      {.what = "trained page", .active = true, .trained = true, .reply = 62,
       .line = "done: isalreadytrained = 1, islogon = 1"},
      {.what = "untrained page", .active = true, .trained = false, .reply = 60,
       .line = "done: isalreadytrained = 0, islogon = 1"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.active) activate();
    page_states->trained = c.trained;
    page_states->good_for_logon = true;
    channel->relays.clear();
    capture_t trace;
    forward(m().action_request, std::uint32_t(kRequester), 2);
    EXPECT_EQ(channel->relays, (std::vector<qvtest::fake_channel_t::relay_t>{
                                   {kRequester, m().checklogon_reply, std::uint32_t(kTarget), c.reply}}));
    EXPECT_TRUE(trace.contains(c.line)) << trace.dump();
  }
}

TEST_F(Handlers, AFillInRequestIsAnsweredOnce) {
  for (bool active : {false, true}) {
    SCOPED_TRACE(active ? "active document" : "no active document");
    if (active) activate();
    channel->relays.clear();
    capture_t trace;
    forward(m().action_request, std::uint32_t(kRequester), 1);
    EXPECT_EQ(channel->relays, (std::vector<qvtest::fake_channel_t::relay_t>{
                                   {kRequester, m().fillin_reply, std::uint32_t(kTarget), 51}}));
    EXPECT_EQ(trace.contains("null document"), !active) << trace.dump();
  }
}

TEST_F(Handlers, TheAgentsVersionTurnsTheComponentOnAndOff) {
  struct case_t {
    const char* what;
    std::int32_t version;
    bool present;
    const char* line;
  };
  const case_t cases[] = {
      {.what = "one below", .version = 0x42FF, .present = false,
       .line = "Invalid version. current version = 4300, agent version = 42ff"},
      {.what = "the lowest valid", .version = 0x4300, .present = true, .line = "QVIntrn::onqvagentversion version is OK"},
      {.what = "negative counts as below", .version = -1, .present = false,
       .line = "Invalid version. current version = 4300, agent version = ffffffff"},
      {.what = "newer", .version = 0x5000, .present = true, .line = "version is OK"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    agent_present = !c.present;
    capture_t trace;
    notice(2, qvtest::block_of_record(ffactions::version_notice_t{c.version}));
    EXPECT_EQ(agent_present, c.present);
    EXPECT_TRUE(trace.contains(c.line)) << trace.dump();
  }
}

TEST_F(Handlers, AnAbortedRequestEndsItsOperation) {
  activate();
  std::uint32_t id = tracker.document_id(page.document());
  ASSERT_TRUE(tracker.start_operation(page.document(), 3, manifests::manifest{}, [](std::uint32_t) { return true; }));
  ASSERT_TRUE(tracker.lookup_operation(id, page.document()));
  capture_t trace;
  notice(1, qvtest::block_of_record(ffactions::aborted_notice_t{id}));
  EXPECT_FALSE(tracker.lookup_operation(id, page.document()));
  EXPECT_TRUE(trace.contains_matching("^v_\\.requestID = [0-9a-f]{8}$")) << trace.dump();
}

TEST_F(Handlers, PageQueriesAskAboutTheActiveDocument) {
  activate();
  page_states->trained = true;
  page_states->options = {"key", "right"};
  capture_t trace;
  EXPECT_TRUE(handlers->thepage_is_trained());
  EXPECT_FALSE(handlers->thescreen_is_passwordchange());
  EXPECT_FALSE(handlers->thepage_is_goodforlogon());
  EXPECT_EQ(handlers->thepage_manifestoptions(), (ffagent_window::manifest_options_t{"key", "right"}));
  nsCOMPtr<nsIDOMDocument> active = tracker.getActiveDocument();
  EXPECT_EQ(page_states->asked, (std::vector<nsISupports*>(4, active.get())));
  for (const char* scope : {"CExtensionImpl :: thepage_is_trained", "CExtensionImpl :: thescreen_is_passwordchange",
                            "CExtensionImpl :: thepage_is_goodforlogon", "CExtensionImpl :: thepage_manifestoptions"}) {
    SCOPED_TRACE(scope);
    EXPECT_TRUE(trace.has('U', scope));
  }
  EXPECT_EQ(trace.count("fRet = 1"), 2u);
  EXPECT_EQ(trace.count("fRet = 0"), 2u);
}

// --- The message window as the collaborators see it ---------------------------------------------

TEST(AgentLink, TheMessageWindowRunsTheHandlersAndShowsAskAboutFingers) {
  auto windows = std::make_shared<qvtest::fake_windows_t>();
  windows->live = {kTarget, kAgent};
  auto channel = std::make_shared<qvtest::fake_channel_t>();
  auto display = std::make_shared<feedback_t>();
  documents::document_tracker_t tracker(&next_tick);
  bool present = false;
  handler_context_t context(tracker, present, kTarget, kAgent);

  extension_services_t services;
  services.channel = channel;
  services.feedback = display;
  install_agent_link(services, windows);
  ASSERT_NE(services.feedback, display);  // wrapped

  EXPECT_FALSE(services.message_window->alive());
  ASSERT_TRUE(services.message_window->create(context));
  EXPECT_TRUE(services.message_window->alive());
  EXPECT_EQ(display->calls, std::vector<std::string>{"create"});
  ASSERT_EQ(channel->blocks.size(), 1u);
  EXPECT_EQ(channel->blocks[0].code, 6u);

  // Every show asks the Agent first.
  services.feedback->show(u"bank.test", qvext::feedback_mode::trained);
  services.feedback->hide();
  EXPECT_EQ(windows->sent, std::vector<std::uint32_t>{windows->numbers.has_fingers});
  EXPECT_EQ(display->calls, (std::vector<std::string>{"create", "show", "hide"}));

  // A notice reaches the handlers of this context.
  window_handle_t window = windows->get_property(kTarget, ffagent_window::kClientProperty);
  ASSERT_NE(window, 0u);
  auto* comm = reinterpret_cast<ffagent_window::ffcomm_t*>(windows->get_property(window, ffagent_window::kThisProperty));
  ASSERT_NE(comm, nullptr);
  channel->block_to_ff = qvtest::block_of_record(ffactions::version_notice_t{0x4300});
  ffagent_window::forwarded_message_t record{std::uint32_t(kTarget), windows->numbers.agent_request, 2, 0};
  comm->window_procedure(windows->numbers.hook_ffwm, 0, reinterpret_cast<std::intptr_t>(&record));
  EXPECT_TRUE(present);

  services.message_window->destroy();
  EXPECT_FALSE(services.message_window->alive());
  EXPECT_EQ(display->calls.back(), "destroy");
  EXPECT_FALSE(windows->has_property(kTarget, ffagent_window::kClientProperty));
}

// Recognition that wants the icon shown for every page.
struct showing_recognition_t final : recognition_t {
  bool update_page_state(nsISupports*) override { return true; }
  bool feedback_decision(nsISupports*, feedback_mode& mode) override {
    mode = feedback_mode::training_prompt;
    return true;
  }
  std::u16string web_domain_name(nsISupports*) override { return u"bank.test"; }
  page_facts_t page_facts(nsISupports*) override { return {}; }
  std::optional<manifests::manifest> recognized_manifest(nsISupports*) override { return std::nullopt; }
};

// The icon shows from two places: the browser's activation (through services.feedback) and the
// Agent's "cacheupdated" request (inside the message window). Both must ask the Agent about
// enrolled fingers first, or the menu offers what the user cannot do.
TEST(AgentLink, EveryShowAsksAboutFingersAlsoTheOneOfCacheUpdated) {
  auto windows = std::make_shared<qvtest::fake_windows_t>();
  windows->live = {kTarget, kAgent};
  auto display = std::make_shared<feedback_t>();
  documents::document_tracker_t tracker(&next_tick);
  docmodel::page_t page{"https://bank.test/login"};
  ASSERT_TRUE(tracker.activate(page.document()));
  bool present = true;
  handler_context_t context(tracker, present, kTarget, kAgent);

  extension_services_t services;
  services.channel = std::make_shared<qvtest::fake_channel_t>();
  services.feedback = display;
  services.recognition = std::make_shared<showing_recognition_t>();
  install_agent_link(services, windows);
  ASSERT_TRUE(services.message_window->create(context));
  window_handle_t window = windows->get_property(kTarget, ffagent_window::kClientProperty);
  auto* comm = reinterpret_cast<ffagent_window::ffcomm_t*>(windows->get_property(window, ffagent_window::kThisProperty));
  ASSERT_NE(comm, nullptr);

  windows->sent.clear();
  ffagent_window::forwarded_message_t record{std::uint32_t(kTarget), windows->numbers.action_request, 0, 4};
  comm->window_procedure(windows->numbers.hook_ffwm, 0, reinterpret_cast<std::intptr_t>(&record));
  EXPECT_EQ(display->calls.back(), "show");
  EXPECT_EQ(windows->sent, std::vector<std::uint32_t>{windows->numbers.has_fingers});

  windows->sent.clear();
  services.feedback->show(u"bank.test", qvext::feedback_mode::training_prompt);
  EXPECT_EQ(windows->sent, std::vector<std::uint32_t>{windows->numbers.has_fingers});
  services.message_window->destroy();
}

TEST(AgentLink, WithoutTheAgentNothingIsCreated) {
  auto windows = std::make_shared<qvtest::fake_windows_t>();
  windows->live = {kTarget};
  documents::document_tracker_t tracker(&next_tick);
  bool present = false;
  handler_context_t context(tracker, present, kTarget, 0);
  extension_services_t services;
  install_agent_link(services, windows);
  capture_t trace;
  EXPECT_FALSE(services.message_window->create(context));
  EXPECT_FALSE(services.message_window->alive());
  EXPECT_TRUE(trace.contains("0x8000FFFF exception")) << trace.dump();
  EXPECT_EQ(windows->classes_registered, 0);
}

TEST(AgentLink, AWindowLeftByAFailedCreationIsFoundAliveAndNotAnnounced) {
  auto windows = std::make_shared<qvtest::fake_windows_t>();
  windows->live = {kTarget, kAgent};
  auto channel = std::make_shared<qvtest::fake_channel_t>();
  auto display = std::make_shared<feedback_t>();
  display->create_throws = true;
  documents::document_tracker_t tracker(&next_tick);
  bool present = false;
  handler_context_t context(tracker, present, kTarget, kAgent);
  extension_services_t services;
  services.channel = channel;
  services.feedback = display;
  install_agent_link(services, windows);

  capture_t trace;
  EXPECT_FALSE(services.message_window->create(context));
  EXPECT_TRUE(trace.contains("exception")) << trace.dump();
  // Initialize asks alive() first: the window is there, so no second one is made.
  EXPECT_TRUE(services.message_window->alive());
  EXPECT_EQ(windows->live.size(), 3u);
  EXPECT_FALSE(windows->has_property(kTarget, ffagent_window::kClientProperty));
  EXPECT_FALSE(windows->has_property(kTarget, ffagent_window::kHookLoadedProperty));
  EXPECT_TRUE(channel->blocks.empty());

  services.message_window->destroy();
  EXPECT_FALSE(services.message_window->alive());
  EXPECT_EQ(windows->live.size(), 2u);
}

}  // namespace
}  // namespace qvext::handlers
