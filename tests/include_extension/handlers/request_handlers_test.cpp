// The handler slots of one browser window on document-model pages with real recognition: every
// slot is reached from its message and runs in its trace scope; fill-in and check requests are
// answered once; the version notice turns the component on and off; the page queries answer
// about the active document. And the window's message window as the browser sees it: made and
// announced at start, the Agent's notices reaching this window's handlers, every show of the
// icon asking the Agent about enrolled fingers, and what a failed start leaves.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "include_extension/handlers/page_job_fixture.h"

namespace qvext::handlers {
namespace {

using fixture::kAgent;
using fixture::kRequester;
using fixture::kTarget;
using fixture::login_form;
using fixture::login_page;
using fixture::manifest_of;
using tracecore::testing::capture_t;

class Handlers : public ::testing::Test, protected fixture::window_parts_t {
 protected:
  void SetUp() override {
    windows->live = {kTarget, kAgent, kRequester};
    ASSERT_TRUE(window.start(kTarget, kAgent));
    channel->blocks.clear();
  }
  void TearDown() override { tracker.clear_active_document(); }
  // Activates the page and recognizes it, as the browser's activation does.
  nsCOMPtr<nsIDOMDocument> activate(const docmodel::page_t& p) {
    nsCOMPtr<nsIDOMDocument> doc = p.document();
    EXPECT_TRUE(tracker.activate(doc));
    window.recognition().update_page_state(doc);
    return doc;
  }
  void activate() { activate(page); }
  const ffagent_window::registered_messages_t& m() { return windows->numbers; }
  void forward(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam) {
    ffagent_window::forwarded_message_t record{std::uint32_t(kTarget), message, wparam, lparam};
    window.protocol().window_procedure(m().hook_ffwm, 0, reinterpret_cast<std::intptr_t>(&record));
  }
  void notice(std::int32_t value, std::vector<std::uint8_t> block) {
    channel->block_to_ff = std::move(block);
    forward(m().agent_request, std::uint32_t(value), 0);
  }

  docmodel::page_t page{"https://bank.test/login"};
  qvext::browser_window_t window{seams()};
  documents::document_tracker_t& tracker = window.documents();
};

// How many records the page queries' own scopes wrote reading exactly `text` (the cache traces
// its answers with "fRet = " too, in scopes of its own).
std::size_t query_lines_reading(const capture_t& trace, const std::string& text) {
  std::size_t n = 0;
  for (const tracecore::testing::line_t& line : trace.lines())
    n += line.function.starts_with("CExtensionImpl :: ") && line.text == text;
  return n;
}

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
      case via::menu: window.protocol().run_icon_command(c.value); break;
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
    bool trained;  // the held manifest recognizes the logon page (else it is for another address)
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
    manifests.clear();
    manifests.push_back(manifest_of({login_form(c.trained ? "" : "https://elsewhere.test/")}, "bank.xml"));
    docmodel::page_t logon = login_page("https://bank.test/login");
    if (c.active) activate(logon);
    channel->relays.clear();
    capture_t trace;
    forward(m().action_request, std::uint32_t(kRequester), 2);
    EXPECT_EQ(channel->relays, (std::vector<qvtest::fake_channel_t::relay_t>{
                                   {kRequester, m().checklogon_reply, std::uint32_t(kTarget), c.reply}}));
    EXPECT_TRUE(trace.contains(c.line)) << trace.dump();
    tracker.clear_active_document();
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
    window.presence().set_present(!c.present);
    capture_t trace;
    notice(2, qvtest::block_of_record(ffactions::version_notice_t{c.version}));
    EXPECT_EQ(window.presence().present(), c.present);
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

// Two recognized documents with different verdicts: the queries answer from the active one's.
TEST_F(Handlers, PageQueriesAskAboutTheActiveDocument) {
  manifests::form form = login_form("https://bank.test/");
  form.options.iconkey = "key";
  form.options.iconlocation = "right";
  manifests.push_back(manifest_of({form}, "bank.xml"));
  docmodel::page_t logon = login_page("https://bank.test/login");
  docmodel::page_t search("https://bank.test/search");
  search.top().body().add("form", {{"name", "search"}}).add("input", {{"type", "text"}, {"name", "q"}});
  activate(search);
  activate(logon);

  capture_t trace;
  EXPECT_TRUE(window.page_queries().thepage_is_trained());
  EXPECT_FALSE(window.page_queries().thescreen_is_passwordchange());
  EXPECT_TRUE(window.page_queries().thepage_is_goodforlogon());
  EXPECT_EQ(window.page_queries().thepage_manifestoptions(), (ffagent_window::manifest_options_t{"key", "right"}));
  for (const char* scope : {"CExtensionImpl :: thepage_is_trained", "CExtensionImpl :: thescreen_is_passwordchange",
                            "CExtensionImpl :: thepage_is_goodforlogon", "CExtensionImpl :: thepage_manifestoptions"}) {
    SCOPED_TRACE(scope);
    EXPECT_TRUE(trace.has('U', scope));
  }
  EXPECT_EQ(query_lines_reading(trace, "fRet = 1"), 3u) << trace.dump();
  EXPECT_EQ(query_lines_reading(trace, "fRet = 0"), 1u) << trace.dump();

  // The other document, active again, answers with its own (stored) verdict.
  ASSERT_TRUE(tracker.activate(search.document()));
  EXPECT_FALSE(window.page_queries().thepage_is_trained());
  EXPECT_FALSE(window.page_queries().thepage_is_goodforlogon());
  EXPECT_EQ(window.page_queries().thepage_manifestoptions(), ffagent_window::manifest_options_t{});
}

// --- The message window as the browser sees it ---------------------------------------------------

// A window not yet started, over the same kind of fakes.
class Window : public ::testing::Test, protected fixture::window_parts_t {
 protected:
  void SetUp() override {
    windows->live = {kTarget, kAgent};
  }
  // The protocol object the message window's property names, as the class procedure finds it.
  ffagent_window::ffcomm_t* protocol_of_window() {
    window_handle_t message_window = windows->get_property(kTarget, ffagent_window::kClientProperty);
    if (message_window == 0) return nullptr;
    return reinterpret_cast<ffagent_window::ffcomm_t*>(
        windows->get_property(message_window, ffagent_window::kThisProperty));
  }

  qvext::browser_window_t window{seams()};
};

TEST_F(Window, TheMessageWindowRunsTheHandlersAndShowsAskAboutFingers) {
  EXPECT_FALSE(window.message_window_alive());
  ASSERT_TRUE(window.start(kTarget, kAgent));
  EXPECT_TRUE(window.message_window_alive());
  EXPECT_EQ(feedback->steps(), std::vector<std::string>{"create"});
  ASSERT_EQ(channel->blocks.size(), 1u);
  EXPECT_EQ(channel->blocks[0].code, 6u);

  // The browser's activation of a logon page to train shows the icon, asking the Agent first.
  docmodel::page_t page = login_page("https://bank.test/login");
  nsCOMPtr<nsIDOMDocument> doc = page.document();
  windows->sent.clear();
  window.activate(doc, doc);  // the browser object only has to be there
  EXPECT_EQ(windows->sent, std::vector<std::uint32_t>{windows->numbers.has_fingers});
  EXPECT_EQ(feedback->steps(), (std::vector<std::string>{"create", "hide", "show 1"}));
  window.deactivate();
  EXPECT_EQ(feedback->steps().back(), "hide");

  // A notice reaches the handlers of this window.
  ffagent_window::ffcomm_t* comm = protocol_of_window();
  ASSERT_EQ(comm, &window.protocol());
  channel->block_to_ff = qvtest::block_of_record(ffactions::version_notice_t{0x4300});
  ffagent_window::forwarded_message_t record{std::uint32_t(kTarget), windows->numbers.agent_request, 2, 0};
  comm->window_procedure(windows->numbers.hook_ffwm, 0, reinterpret_cast<std::intptr_t>(&record));
  EXPECT_TRUE(window.presence().present());

  window.stop();
  EXPECT_FALSE(window.message_window_alive());
  EXPECT_EQ(feedback->steps().back(), "destroy");
  EXPECT_FALSE(windows->has_property(kTarget, ffagent_window::kClientProperty));
}

// The icon shows from two places: the browser's activation and the Agent's "cacheupdated"
// request (inside the message window). Both must ask the Agent about enrolled fingers first, or
// the menu offers what the user cannot do.
TEST_F(Window, EveryShowAsksAboutFingersAlsoTheOneOfCacheUpdated) {
  ASSERT_TRUE(window.start(kTarget, kAgent));
  // An unknown logon page: the icon shows with the training prompt.
  docmodel::page_t page = login_page("https://bank.test/login");
  nsCOMPtr<nsIDOMDocument> doc = page.document();
  ASSERT_TRUE(window.documents().activate(doc));

  windows->sent.clear();
  feedback->calls.clear();
  ffagent_window::forwarded_message_t record{std::uint32_t(kTarget), windows->numbers.action_request, 0, 4};
  window.protocol().window_procedure(windows->numbers.hook_ffwm, 0, reinterpret_cast<std::intptr_t>(&record));
  EXPECT_EQ(feedback->steps(), std::vector<std::string>{"show 1"});
  EXPECT_EQ(windows->sent, std::vector<std::uint32_t>{windows->numbers.has_fingers});

  windows->sent.clear();
  window.activate(doc, doc);
  EXPECT_EQ(feedback->steps().back(), "show 1");
  EXPECT_EQ(windows->sent, std::vector<std::uint32_t>{windows->numbers.has_fingers});
  window.deactivate();
  window.stop();
}

TEST_F(Window, WithoutTheAgentNothingIsCreated) {
  windows->live = {kTarget};
  capture_t trace;
  EXPECT_FALSE(window.start(kTarget, 0));
  EXPECT_FALSE(window.message_window_alive());
  EXPECT_TRUE(trace.contains("0x8000FFFF exception")) << trace.dump();
  EXPECT_EQ(windows->classes_registered, 0);
  EXPECT_TRUE(feedback->steps().empty());
}

TEST_F(Window, AWindowLeftByAFailedCreationIsFoundAliveAndNotAnnounced) {
  feedback->create_throws = true;
  capture_t trace;
  EXPECT_FALSE(window.start(kTarget, kAgent));
  EXPECT_TRUE(trace.contains("exception")) << trace.dump();
  // The browser's initialization asks whether the window lives first: it does, so no second is made.
  EXPECT_TRUE(window.message_window_alive());
  EXPECT_EQ(windows->live.size(), 3u);
  EXPECT_FALSE(windows->has_property(kTarget, ffagent_window::kClientProperty));
  EXPECT_FALSE(windows->has_property(kTarget, ffagent_window::kHookLoadedProperty));
  EXPECT_TRUE(channel->blocks.empty());

  window.stop();
  EXPECT_FALSE(window.message_window_alive());
  EXPECT_EQ(windows->live.size(), 2u);
}

}  // namespace
}  // namespace qvext::handlers
