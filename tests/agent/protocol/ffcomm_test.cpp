// ffcomm_t natively: what reaches the message window ends in the right handler slot with the
// right record, the icon's questions, the replies to requesters, and the creation and
// destruction steps, over a recording channel and windowing system.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "agent/protocol/ffcomm.h"
#include "agent/protocol/protocol_fakes.h"
#include "agent/protocol/recording_comm.h"
#include "agent/storage/message_codec.h"
#include "tracecore/test_sink.h"

namespace {

using ffagent_window::forwarded_message_t;
using qvtest::block_of_record;
using qvtest::recording_comm_t;
using serialization::StorageNamed::InMemStorageSpace::CInMemStorage;

// These are distinct fake handles for the browser window, the Agent's window and a requester's
// reply window. Their values reappear in slot strings as hex, for example browser=0x100
// reply=0x300.
constexpr ffagent_window::window_handle_t kTarget = 0x100;
constexpr ffagent_window::window_handle_t kAgent = 0x200;
constexpr ffagent_window::window_handle_t kRequester = 0x300;

// The fakes are members declared before `comm`. Members are destroyed in reverse order, so the
// protocol built over them goes first, while they still exist.
class Comm : public ::testing::Test {
 protected:
  // All three windows are made live before the protocol is built, because creation fails when the
  // Agent window is not live. The failure cases in the Creation fixture show this.
  void SetUp() override {
    windows->live = {kTarget, kAgent, kRequester};
    build({});
  }
  // The protocol over the recording table with `extra_rows` after its rows, its window made.
  void build(std::vector<ffactions::request_row_t> extra_rows) {
    // The old protocol and its message window are destroyed before the new one is made. Assigning
    // without the reset would create the new one while the old one still existed.
    comm.reset();
    comm = std::make_unique<recording_comm_t>(*channel, *windows, *feedback, std::move(extra_rows));
    // A fatal assertion inside this void helper only leaves the helper, so the test body still
    // runs after a failed creation.
    ASSERT_TRUE(comm->protocol.create_window(kTarget, kAgent));
    // Creation's own announcement block and its "create" display call are dropped, so each test
    // sees only the traffic it causes.
    channel->blocks.clear();
    feedback->calls.clear();
  }

  // These are the registered message numbers the fake windowing system assigned. They are looked
  // up rather than fixed because they are registered at run time.
  const ffagent_window::registered_messages_t& m() { return windows->numbers; }

  // The Agent's hook forwards a message of the browser window, with the record in lParam.
  std::intptr_t forward(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam,
                        ffagent_window::window_handle_t from = kTarget) {
    // The record lives on this stack frame, so its address in lParam is only valid during the
    // call. Handle, wParam and lParam are carried as 32-bit words.
    forwarded_message_t record{std::uint32_t(from), message, wparam, lparam};
    // The record reaches the protocol the way the Agent's hook delivers it: the hook message with
    // wParam 0 and lParam pointing at the record.
    return comm->protocol.window_procedure(m().hook_ffwm, 0, reinterpret_cast<std::intptr_t>(&record));
  }
  // The block is staged as the Agent's mapped block, and then a notice is sent with its number in
  // wParam. The protocol reads the block while handling it, and the call must return 0.
  void notice(std::int32_t value, std::vector<std::uint8_t> block) {
    channel->block_to_ff = std::move(block);
    EXPECT_EQ(forward(m().agent_request, std::uint32_t(value), 0), 0);
  }
  // The icon runs a command through what the message window gave it at creation.
  void icon_command(std::int32_t command) {
    // The display receives this callable when the window is created and drops it when the window
    // is destroyed. It is empty outside that span.
    ASSERT_TRUE(feedback->run_command);
    feedback->run_command(command);
  }

  std::shared_ptr<qvtest::fake_channel_t> channel = std::make_shared<qvtest::fake_channel_t>();
  std::shared_ptr<qvtest::fake_windows_t> windows = std::make_shared<qvtest::fake_windows_t>();
  std::shared_ptr<qvtest::fake_feedback_t> feedback = std::make_shared<qvtest::fake_feedback_t>();
  // The protocol and its recording handler table are rebuilt by build(), so a test can add request
  // rows after the fixture is set up.
  std::unique_ptr<recording_comm_t> comm;
};

// --- Notices ------------------------------------------------------------------------------------

ffactions::data_notice_t sample_data_notice() {
  // Every field is set to a non-default value and there are two items, so the slot text shows each
  // field. The password value also lets the tests check that it never appears in a trace.
  ffactions::data_notice_t n;
  n.request_id = 0xBEEF;
  n.manifest_xml = u"<manifest/>";
  n.is_change_password_profile = true;
  n.data.operation = 3;
  n.data.profile_index = 2;
  n.data.profile_name = u"work";
  n.data.form_index = 1;
  n.data.qlwocred = true;
  ffactions::profile_item_t user;
  user.displayname = u"User";
  user.value = platform::secret_u16_t(u"alice");
  user.dbname = "user";
  user.memid = 4;
  n.data.items.push_back(std::move(user));
  ffactions::profile_item_t pass;
  pass.displayname = u"Password";
  pass.value = platform::secret_u16_t(u"s3cret");
  pass.dbname = "pw";
  pass.memid = 5;
  n.data.items.push_back(std::move(pass));
  return n;
}

// Notices 1 to 4 land in slots 1 to 4, each with its own trace name. The request ID is printed in
// hex, so 0x1234 arrives as written.
TEST_F(Comm, NoticesReachTheirSlotsWithTheRecordValues) {
  struct case_t {
    const char* what;
    std::int32_t notice;
    std::vector<std::uint8_t> block;
    const char* name;
    std::string slot;
  };
  const case_t cases[] = {
      {.what = "aborted", .notice = 1, .block = block_of_record(ffactions::aborted_notice_t{0x1234}),
       .name = "NOTICE::requestaborted", .slot = "slot 1 requestID=0x1234"},
      {.what = "version", .notice = 2, .block = block_of_record(ffactions::version_notice_t{0x4301}),
       .name = "NOTICE::qvagentversion", .slot = "slot 2 version=0x4301"},
      {.what = "highlight", .notice = 3, .block = block_of_record(ffactions::highlight_notice_t{7, 12, 3}),
       .name = "NOTICE::highlightID", .slot = "slot 3 requestID=0x7 accID=12 highlightagent=3"},
      {.what = "data, with two profile items", .notice = 4, .block = block_of_record(sample_data_notice()),
       .name = "NOTICE::senddata",
       .slot = "slot 4 requestID=0xBEEF manifest=<manifest/> changepassword=1 operation=3 profileindex=2 "
               "profilename=work formindex=1 qlwocred=1 items=2 [User=alice user 4] [Password=s3cret pw 5]"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    // The recorded slots are cleared for each case, so each notice must produce exactly one slot
    // string.
    comm->table.slots.clear();
    tracecore::testing::capture_t trace;
    notice(c.notice, c.block);
    EXPECT_EQ(comm->table.slots, std::vector<std::string>{c.slot});
    EXPECT_TRUE(trace.contains("ZEMMESSAGE::WM::qvagentrequest"));
    EXPECT_TRUE(trace.contains(c.name)) << trace.dump();
    // Credentials never reach a trace line.
    EXPECT_FALSE(trace.contains("s3cret"));
  }
  // The channel is read exactly once for each of the four notices.
  EXPECT_EQ(channel->reads, 4);
}

// The storage holds only the request ID and the manifest. Every other field keeps its initial
// value: 0, empty or false, with no items.
TEST_F(Comm, DataNoticeWithoutFillInDataHasNoItems) {
  CInMemStorage st;
  ASSERT_TRUE(st.set_int("requestID", 9));
  ASSERT_TRUE(st.set_wide("manifestasstring", u"<m/>"));
  notice(4, qvtest::block_of(st));
  EXPECT_EQ(comm->table.slots, std::vector<std::string>{
                             "slot 4 requestID=0x9 manifest=<m/> changepassword=0 operation=0 profileindex=0 "
                             "profilename= formindex=0 qlwocred=0 items=0"});
}

// Even when the block is missing or unreadable, slot 3 is still reached, with the record's initial
// values: request ID 0, accID −1 and highlightagent 0. Only a block that exists but is malformed
// is traced here. A missing one leaves the trace to the channel.
TEST_F(Comm, AnUnreadableBlockGivesTheRecordsInitialValues) {
  std::vector<std::uint8_t> whole = block_of_record(ffactions::highlight_notice_t{7, 12, 3});
  struct case_t {
    const char* what;
    std::vector<std::uint8_t> block;
    bool traced;  // a block that is there but malformed is traced; a missing one the channel traced
  };
  const case_t cases[] = {
      {.what = "no block", .block = {}, .traced = false},
      {.what = "not a block", .block = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, .traced = true},
      {.what = "cut short", .block = std::vector<std::uint8_t>(whole.begin(), whole.end() - 3), .traced = true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    comm->table.slots.clear();
    tracecore::testing::capture_t trace;
    notice(3, c.block);
    EXPECT_EQ(comm->table.slots, std::vector<std::string>{"slot 3 requestID=0x0 accID=-1 highlightagent=0"});
    EXPECT_EQ(trace.contains("bad block from the Agent"), c.traced) << trace.dump();
  }
}

// For notice 0 the trace reads uninitialized, and for 5 and −1 it reads "unknown NOTICE". In every
// case the block is still read once, but no slot is reached.
TEST_F(Comm, UnknownNoticesAreReadAndNamedButReachNoSlot) {
  struct case_t {
    const char* what;
    std::int32_t notice;
    const char* name;
  };
  const case_t cases[] = {
      {.what = "uninitialized", .notice = 0, .name = "NOTICE::uninitialized"},
      {.what = "past the last", .notice = 5, .name = "unknown NOTICE"},
      {.what = "negative", .notice = -1, .name = "unknown NOTICE"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    tracecore::testing::capture_t trace;
    // The read count is taken before the notice, so only the increase of one caused by this case
    // is checked.
    int reads = channel->reads;
    notice(c.notice, block_of_record(ffactions::version_notice_t{0x4400}));
    EXPECT_TRUE(comm->table.slots.empty());
    EXPECT_EQ(channel->reads, reads + 1);
    EXPECT_TRUE(trace.contains(c.name)) << trace.dump();
  }
}

// --- Action requests ----------------------------------------------------------------------------

TEST_F(Comm, ActionRequestsReachTheirSlots) {
  // The defaults describe the silent outcome: no slot, no ZEMMESSAGE trace and no display call.
  // Cases only fill in what differs from that.
  struct case_t {
    const char* what;
    std::uint32_t request;
    std::uint32_t wparam = 0;
    std::vector<std::string> slots = {};
    const char* name = nullptr;  // traced as "ZEMMESSAGE::%s()"
    std::vector<std::string> feedback = {};
  };
  // The request code travels in lParam and the reply window in wParam. The fingeractivity wParam
  // of 0x22 appears as 34 in the display call. Codes 6 to 10 reach nothing.
  const case_t cases[] = {
      {.what = "uninit", .request = 0},
      {.what = "dofillin", .request = 1, .wparam = std::uint32_t(kRequester),
       .slots = {"slot 0 browser=0x100 reply=0x300 state=49 profile=-1"}, .name = "ZEMMESSAGE::dofillin()"},
      {.what = "checklogin", .request = 2, .wparam = std::uint32_t(kRequester),
       .slots = {"slot 5 browser=0x100 reply=0x300 state=0"}, .name = "ZEMMESSAGE::checklogin()"},
      {.what = "starttraining", .request = 3, .slots = {"slot 6"}, .name = "ZEMMESSAGE::starttraining()"},
      {.what = "cacheupdated", .request = 4, .slots = {"slot 7"}, .name = "ZEMMESSAGE::cacheupdated()"},
      {.what = "fingeractivity", .request = 5, .wparam = 0x22, .feedback = {"fingers 34 5"}},
      {.what = "dontshowpretrained", .request = 6},
      {.what = "showpretrainedicon", .request = 7},
      {.what = "updatedotpstate", .request = 8},
      {.what = "updatedotpvalue", .request = 9},
      {.what = "unknown", .request = 10},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    comm->table.slots.clear();
    feedback->calls.clear();
    tracecore::testing::capture_t trace;
    EXPECT_EQ(forward(m().action_request, c.wparam, c.request), 0);
    EXPECT_EQ(comm->table.slots, c.slots);
    EXPECT_EQ(feedback->calls, c.feedback);
    EXPECT_TRUE(trace.contains("ffwinproc::WM::actionrequest"));
    // Each handled request traces exactly one ZEMMESSAGE line and an unhandled one traces none, so
    // a row can be neither doubled nor silent.
    EXPECT_EQ(trace.count("ZEMMESSAGE::"), c.name ? 1u : 0u) << trace.dump();
    if (c.name) {
      EXPECT_TRUE(trace.contains(c.name)) << trace.dump();
    }
    // No row names request 6 here, so its name never appears, even when code 6 arrives.
    EXPECT_FALSE(trace.contains("dontshowpretrained"));
  }
  // Action requests carry everything in wParam and lParam, so none of them reads the channel.
  EXPECT_EQ(channel->reads, 0);
}

// A request nothing handled yet (6, "dontshowpretrained") is one more row and its handler: the
// row is reached with the reply window the wParam names and the browser window the message
// window serves, the rows before it are untouched, and codes no row has still reach nothing.
TEST_F(Comm, ANewActionRequestIsOneRowAndItsHandler) {
  // The row for code 6 records the browser and reply windows its handler receives, instead of
  // writing a slot string.
  std::vector<std::string> reached;
  std::vector<ffactions::request_row_t> extra;
  extra.push_back(ffactions::record_row<ffactions::check_request_t>(
      ffactions::request_source::action_request, 6, "dontshowpretrained", [&reached](ffactions::check_request_t& r) {
        reached.push_back("browser=" + qvtest::hex(r.browser_window) + " reply=" + qvtest::hex(r.reply_window));
      }));
  // The protocol is rebuilt over the extended table, and the new message window is created for it.
  build(std::move(extra));

  {
    tracecore::testing::capture_t trace;
    EXPECT_EQ(forward(m().action_request, std::uint32_t(kRequester), 6), 0);
    EXPECT_EQ(reached, std::vector<std::string>{"browser=0x100 reply=0x300"});
    EXPECT_TRUE(comm->table.slots.empty());
    EXPECT_EQ(trace.count("ZEMMESSAGE::"), 1u) << trace.dump();
    EXPECT_TRUE(trace.contains("ZEMMESSAGE::dontshowpretrained()")) << trace.dump();
  }
  // Request 3 still reaches slot 6, so the added row does not shadow the rows before it.
  EXPECT_EQ(forward(m().action_request, 0, 3), 0);
  EXPECT_EQ(comm->table.slots, std::vector<std::string>{"slot 6"});
  comm->table.slots.clear();
  // 0x10006 has the same low 16 bits as 6. It reaching nothing shows that the code is matched as a
  // whole word.
  for (std::uint32_t unknown : {7u, 10u, 0x10006u}) {
    SCOPED_TRACE(unknown);
    tracecore::testing::capture_t trace;
    EXPECT_EQ(forward(m().action_request, std::uint32_t(kRequester), unknown), 0);
    EXPECT_EQ(reached.size(), 1u);
    EXPECT_TRUE(comm->table.slots.empty());
    EXPECT_EQ(trace.count("ZEMMESSAGE::"), 0u) << trace.dump();
  }
  EXPECT_TRUE(feedback->calls.empty());
}

// Three blocks lack a version: an empty one, a storage block with only another entry, and bytes
// that are not a block. For each of them the slot must not run, and a trace line explains why.
TEST_F(Comm, AVersionNoticeWithoutAVersionIsNoVersionNotice) {
  CInMemStorage other;
  ASSERT_TRUE(other.set_int("requestID", 5));
  const struct {
    const char* what;
    std::vector<std::uint8_t> block;
  } cases[] = {
      {.what = "no block", .block = {}},
      {.what = "a block without the entry", .block = qvtest::block_of(other)},
      {.what = "not a block", .block = {1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    comm->table.slots.clear();
    tracecore::testing::capture_t trace;
    notice(2, c.block);
    EXPECT_TRUE(comm->table.slots.empty()) << "a version of 0 would turn the component off";
    EXPECT_TRUE(trace.contains("version notice without a version: ignored")) << trace.dump();
  }
}

// --- The icon menu ------------------------------------------------------------------------------

TEST_F(Comm, IconCommandsReachTheirSlots) {
  struct case_t {
    const char* what;
    std::intptr_t command;
    std::vector<std::string> slots = {};
    bool trained = false;
    bool password_change = false;
    bool dashboard = false;
  };
  const case_t cases[] = {
      {.what = "add profile", .command = 29001, .slots = {"slot 9"}},
      {.what = "edit profile", .command = 29002, .slots = {"slot 10"}},
      {.what = "logon manager", .command = 29003, .slots = {"slot 11"}},
      {.what = "separator does nothing", .command = 29004},
      {.what = "never prompt", .command = 29005, .slots = {"slot 12"}},
      {.what = "never prompt here", .command = 29006, .slots = {"slot 13"}},
      {.what = "help", .command = 29007, .slots = {"slot 17"}},
      {.what = "dashboard is relayed to the Agent", .command = 29008, .dashboard = true},
      {.what = "icon settings", .command = 29009, .slots = {"slot 14"}},
      {.what = "fill in", .command = 29010, .slots = {"slot 15"}},
      {.what = "double click on a trained page fills in", .command = 29011, .slots = {"slot 15"}, .trained = true},
      {.what = "double click on a password-change screen trains with the password", .command = 29011,
       .slots = {"slot 16"}, .password_change = true},
      {.what = "trained wins over password change", .command = 29011, .slots = {"slot 15"}, .trained = true,
       .password_change = true},
      {.what = "double click elsewhere trains", .command = 29011, .slots = {"slot 6"}},
      {.what = "train with password", .command = 29012, .slots = {"slot 16"}},
      {.what = "unknown command", .command = 29013},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    comm->table.slots.clear();
    // The relays are cleared for each case, so only the dashboard case may show one:
    // spawn_dashboard to the Agent, with the browser window as wParam.
    channel->relays.clear();
    comm->table.pages.trained = c.trained;
    comm->table.pages.password_change = c.password_change;
    tracecore::testing::capture_t trace;
    icon_command(static_cast<std::int32_t>(c.command));
    EXPECT_EQ(comm->table.slots, c.slots);
    EXPECT_TRUE(trace.has('<', "ffwin::windowproc"));
    EXPECT_EQ(trace.contains("ICONMENUCOMMAND::mousestate_dblclk"), c.command == 29011);
    if (c.dashboard) {
      EXPECT_EQ(channel->relays, (std::vector<qvtest::fake_channel_t::relay_t>{
                                     {kAgent, m().spawn_dashboard, std::uint32_t(kTarget), 0}}));
    } else {
      EXPECT_TRUE(channel->relays.empty());
    }
  }
}

// The message that carried the icon's commands can come from anyone: it is refused, with a
// trace, and reaches no handler (29005 would write a setting, 29010 start a fill-in).
TEST_F(Comm, AMenuCommandMessageReachesNoSlot) {
  // The page is marked trained, so 29011 would have chosen fill-in had it run. All three commands
  // must still reach no slot.
  for (std::intptr_t command : {29005, 29010, 29011}) {
    SCOPED_TRACE(command);
    comm->table.pages.trained = true;
    tracecore::testing::capture_t trace;
    // The command arrives in lParam, with the browser window in wParam, the way another window
    // could send it.
    EXPECT_EQ(comm->protocol.window_procedure(m().menu_command, kTarget, command), 0);
    EXPECT_TRUE(comm->table.slots.empty());
    EXPECT_TRUE(trace.contains("QV_FBICONMENU_COMMAND " + std::to_string(command) + " refused")) << trace.dump();
  }
}

// Once the window is destroyed, the display no longer holds a way to run commands.
TEST_F(Comm, AfterTheWindowIsDestroyedTheIconRunsNoCommand) {
  ASSERT_TRUE(feedback->run_command);
  comm->protocol.destroy_window();
  EXPECT_FALSE(feedback->run_command) << "the display let go of the command runner";
}

// A menu request with lParam 3 returns the state word, 0x33 for these flags and this page. lParam
// 4 returns whether the page is trained, as 1 or 0. Every other value returns 0.
TEST_F(Comm, MenuRequestsAnswerTheStateWordAndWhetherThePageIsTrained) {
  comm->flags.sso_allowed = true;
  comm->table.pages.trained = true;
  (void)comm->sender.refresh_has_fingers();  // the Agent says yes
  EXPECT_EQ(comm->protocol.window_procedure(m().menu_request, 0, 3), 0x33);
  EXPECT_EQ(comm->protocol.window_procedure(m().menu_request, 0, 4), 1);
  comm->table.pages.trained = false;
  EXPECT_EQ(comm->protocol.window_procedure(m().menu_request, 0, 4), 0);
  for (std::intptr_t other : {0, 1, 2, 5, -1}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(comm->protocol.window_procedure(m().menu_request, 0, other), 0);
  }
}

// Cases that differ in one input show how the word reacts. Trained pages give 0x33 no matter the
// password-change mark. The second and third cases differ only in fingers, and their words differ
// by 0x02.
TEST(MenuStateWord, FollowsTheInstallationAndThePage) {
  struct case_t {
    const char* what;
    agent_settings::product_flags_t flags;
    bool trained, fingers, password_change;
    std::uint32_t word;
  };
  const case_t cases[] = {
      {.what = "SSO allowed, trained, fingers", .flags = {.sso_allowed = true}, .trained = true, .fingers = true,
       .password_change = false, .word = 0x33},
      {.what = "SSO allowed, untrained password-change screen, fingers", .flags = {.sso_allowed = true},
       .trained = false, .fingers = true, .password_change = true, .word = 0x72},
      {.what = "the same without fingers", .flags = {.sso_allowed = true}, .trained = false, .fingers = false,
       .password_change = true, .word = 0x70},
      {.what = "a password-change mark needs an untrained page", .flags = {.sso_allowed = true}, .trained = true,
       .fingers = true, .password_change = true, .word = 0x33},
      {.what = "personal mode", .flags = {.personal_mode = true, .pro_with_workgroup = true}, .trained = true,
       .fingers = true, .password_change = false, .word = 0x37},
      {.what = "workgroup", .flags = {.sso_allowed = true, .pro_with_workgroup = true}, .trained = true,
       .fingers = true, .password_change = false, .word = 0xB3},
      {.what = "managed installation (no kind of user-run installation)", .flags = {}, .trained = false,
       .fingers = true, .password_change = false, .word = 0xB2},
      {.what = "kiosk logon", .flags = {.kiosk_installed = true, .kiosk_logon = true}, .trained = true,
       .fingers = false, .password_change = false, .word = 0xB1},
      {.what = "kiosk installed without kiosk logon", .flags = {.kiosk_installed = true}, .trained = true,
       .fingers = true, .password_change = false, .word = 0x33},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ffagent_window::menu_state_word(c.flags, c.trained, c.fingers, c.password_change), c.word);
  }
}

// The question goes to the Agent window as the has_fingers message. Without a live Agent window
// the answer is yes and nothing is sent, so the sent list stays at two entries.
TEST_F(Comm, EnrolledFingersAreAskedOfTheAgentWindow) {
  windows->has_fingers_answer = 0;
  EXPECT_FALSE(comm->sender.refresh_has_fingers());
  EXPECT_EQ(windows->sent, std::vector<std::uint32_t>{m().has_fingers});
  windows->has_fingers_answer = 1;
  EXPECT_TRUE(comm->sender.refresh_has_fingers());
  // Without an Agent window the answer is yes, and nothing is sent.
  windows->live.erase(kAgent);
  windows->has_fingers_answer = 0;
  EXPECT_TRUE(comm->sender.refresh_has_fingers());
  EXPECT_EQ(windows->sent.size(), 2u);
  EXPECT_TRUE(comm->sender.has_fingers());
}

// A window of the Agent's name whose thread does not answer in time: the last answer stays, and
// the first such silence of the process is an error.
TEST_F(Comm, AnAgentWindowThatDoesNotAnswerLeavesTheLastAnswer) {
  // A nullopt answer stands for silence. The earlier false answer is kept, and each of the two
  // silent calls traces the timeout line.
  windows->has_fingers_answer = 0;
  EXPECT_FALSE(comm->sender.refresh_has_fingers());
  windows->has_fingers_answer = std::nullopt;
  tracecore::testing::capture_t trace;
  EXPECT_FALSE(comm->sender.refresh_has_fingers());
  EXPECT_FALSE(comm->sender.refresh_has_fingers());
  EXPECT_EQ(trace.count("QVAgent did not answer WM_QV_AGENT_HASFINGERS in time"), 2u) << trace.dump();
}

// --- Forwarded messages -------------------------------------------------------------------------

// A record pointer is read only from a sender on this thread (the Agent's hook runs inside the
// browser's thread); from anywhere else the message is dropped with a trace, the properties
// stay readable.
TEST_F(Comm, ARecordFromAnotherThreadIsNeverRead) {
  // The sender is reported as another thread, so lParam 0x10 must be refused without being
  // followed.
  windows->from_this_thread = false;
  tracecore::testing::capture_t trace;
  // A pointer that must not be followed: reading it would fault.
  EXPECT_EQ(comm->protocol.window_procedure(m().hook_ffwm, 0, 0x10), 0);
  EXPECT_TRUE(comm->table.slots.empty());
  EXPECT_TRUE(trace.contains("record from another thread or process refused")) << trace.dump();

  // The four words are the window, the message, wParam and lParam, stored as the message window's
  // properties. With lParam 2 they form checklogin, which reaches slot 5.
  ffagent_window::window_handle_t window = comm->protocol.message_window();
  const std::uint32_t words[] = {std::uint32_t(kTarget), m().action_request, std::uint32_t(kRequester), 2};
  for (int i = 0; i < 4; ++i) windows->properties[{window, ffagent_window::kForwardedProperties[i]}] = words[i];
  // An lParam of 0 means there is no record, so the forwarded message is taken from the
  // properties.
  EXPECT_EQ(comm->protocol.window_procedure(m().hook_ffwm, 0, 0), 0);
  EXPECT_EQ(comm->table.slots, std::vector<std::string>{"slot 5 browser=0x100 reply=0x300 state=0"});
}

// With no record pointer, the same four property words produce the same checklogin slot as a
// record would.
TEST_F(Comm, WithoutARecordTheForwardedMessageIsReadFromTheWindowsProperties) {
  ffagent_window::window_handle_t window = comm->protocol.message_window();
  const std::uint32_t words[] = {std::uint32_t(kTarget), m().action_request, std::uint32_t(kRequester), 2};
  for (int i = 0; i < 4; ++i) windows->properties[{window, ffagent_window::kForwardedProperties[i]}] = words[i];
  EXPECT_EQ(comm->protocol.window_procedure(m().hook_ffwm, 0, 0), 0);
  EXPECT_EQ(comm->table.slots, std::vector<std::string>{"slot 5 browser=0x100 reply=0x300 state=0"});
}

// Only activation and placement messages of the browser window reach the display. WM_SIZE and
// messages from other windows do not, and none of them reaches a slot. The lParam 0xFFFFFFFE
// appears as −2, its signed 32-bit value.
TEST_F(Comm, TheBrowserWindowsActivationAndPlacementGoToTheFeedbackDisplay) {
  struct case_t {
    const char* what;
    std::uint32_t message;
    ffagent_window::window_handle_t from;
    bool passed;
  };
  const case_t cases[] = {
      {.what = "WM_ACTIVATE", .message = ffagent_window::wm::activate, .from = kTarget, .passed = true},
      {.what = "WM_SHOWWINDOW", .message = ffagent_window::wm::showwindow, .from = kTarget, .passed = true},
      {.what = "WM_WINDOWPOSCHANGED", .message = ffagent_window::wm::windowposchanged, .from = kTarget, .passed = true},
      {.what = "of another window", .message = ffagent_window::wm::activate, .from = kRequester, .passed = false},
      {.what = "WM_SIZE", .message = 0x0005, .from = kTarget, .passed = false},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    feedback->calls.clear();
    EXPECT_EQ(forward(c.message, 1, 0xFFFFFFFEu, c.from), 0);
    // WM_WINDOWPOSCHANGED's lParam is an address: passed on only where 32 bits hold one.
    const bool address = c.message == ffagent_window::wm::windowposchanged;
    // On 64-bit builds a 32-bit record word cannot hold an address, so WM_WINDOWPOSCHANGED's
    // lParam is passed on as 0.
    const std::string lparam = address && sizeof(void*) != 4 ? "0" : "-2";
    if (c.passed) {
      EXPECT_EQ(feedback->calls, std::vector<std::string>{"browser " + std::to_string(c.message) + " 1 " + lparam});
    } else {
      EXPECT_TRUE(feedback->calls.empty());
    }
  }
  EXPECT_TRUE(comm->table.slots.empty());
}

// The properties can be set by anyone: an address read from them is never passed on.
TEST_F(Comm, AnAddressFromTheWindowsPropertiesIsNotPassedOn) {
  // The property words ask for WM_WINDOWPOSCHANGED, 71 in decimal, with lParam 0x10. The display
  // receives 0 in its place.
  ffagent_window::window_handle_t window = comm->protocol.message_window();
  const std::uint32_t words[] = {std::uint32_t(kTarget), ffagent_window::wm::windowposchanged, 0, 0x10};
  for (int i = 0; i < 4; ++i) windows->properties[{window, ffagent_window::kForwardedProperties[i]}] = words[i];
  EXPECT_EQ(comm->protocol.window_procedure(m().hook_ffwm, 0, 0), 0);
  EXPECT_EQ(feedback->calls, std::vector<std::string>{"browser 71 0 0"});
}

// Message 0x0400 is unhandled, so it goes to the default procedure, whose fake answers 0x77.
// WM_DESTROY is handled and returns 0 without being defaulted.
TEST_F(Comm, OtherMessagesGoToTheDefaultProcedure) {
  tracecore::testing::capture_t trace;
  EXPECT_EQ(comm->protocol.window_procedure(0x0400, 1, 2), 0x77);
  EXPECT_EQ(comm->protocol.window_procedure(ffagent_window::wm::destroy, 0, 0), 0);
  EXPECT_EQ(windows->defaulted, std::vector<std::uint32_t>{0x0400});
  EXPECT_TRUE(trace.contains("ffwinproc"));
}

// --- Replies ------------------------------------------------------------------------------------

TEST_F(Comm, RepliesGoToLiveReplyWindowsOnlyAndLeaveTheRecordsAnswered) {
  // The request names 0x101, a child of the browser window. The reply carries the browser window
  // kTarget as wParam, not the child.
  windows->live.insert(0x101);
  windows->parent_of[0x101] = kTarget;  // the request names a child of the browser window
  struct case_t {
    const char* what;
    bool check;
    bool reply_alive;
    std::int32_t result;
  };
  const case_t cases[] = {
      {.what = "fill-in, live", .check = false, .reply_alive = true, .result = 50},
      {.what = "fill-in, gone", .check = false, .reply_alive = false, .result = 51},
      {.what = "check, live", .check = true, .reply_alive = true, .result = 62},
      {.what = "check, gone", .check = true, .reply_alive = false, .result = 60},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    channel->relays.clear();
    // 0x999 is not in the live set, so it stands for a reply window that has since gone.
    ffagent_window::window_handle_t reply = c.reply_alive ? kRequester : 0x999;
    tracecore::testing::capture_t trace;
    if (c.check) {
      ffactions::check_request_t r{0x101, reply, 0};
      comm->sender.reply_checklogon(r, c.result);
      // After the reply, a check record is left as {0, 0, 59}, while a fill-in record returns to
      // its default value. Either way the request counts as answered.
      EXPECT_EQ(r, (ffactions::check_request_t{0, 0, 59}));
    } else {
      ffactions::fillin_request_t r{0x101, reply, 49, 3};
      comm->sender.reply_fillin(r, c.result);
      EXPECT_EQ(r, ffactions::fillin_request_t{});
    }
    const std::uint32_t message = c.check ? m().checklogon_reply : m().fillin_reply;
    if (c.reply_alive) {
      EXPECT_EQ(channel->relays, (std::vector<qvtest::fake_channel_t::relay_t>{
                                     {reply, message, std::uint32_t(kTarget), std::uint32_t(c.result)}}));
    } else {
      EXPECT_TRUE(channel->relays.empty());
    }
    // Only a check whose reply window is gone traces that the window does not exist. A fill-in to
    // a gone window is dropped without this line.
    EXPECT_EQ(trace.contains_matching(R"(^'`I0E`'checklogonrequest: reply window \[.*999\] does not exist\.$)"),
              c.check && !c.reply_alive)
        << trace.dump();
  }
}

// A reply window of the browser's own process is answered directly: relayed, the Agent would
// send to this thread while it waits for the Agent.
TEST_F(Comm, AReplyWindowOfThisProcessIsAnsweredDirectly) {
  // The reply window belongs to this process, so the reply is posted to it directly and not
  // relayed through the channel.
  windows->own.insert(kRequester);
  tracecore::testing::capture_t trace;
  ffactions::check_request_t r{kTarget, kRequester, 0};
  comm->sender.reply_checklogon(r, 62);
  EXPECT_TRUE(channel->relays.empty());
  EXPECT_EQ(windows->posted, std::vector<std::uint32_t>{m().checklogon_reply});
  EXPECT_TRUE(trace.contains("is the browser's own: answered directly")) << trace.dump();
  EXPECT_EQ(r, (ffactions::check_request_t{0, 0, 59}));
}

// A slot that drops the last reference to what the protocol belongs to (a page's script, a
// nested loop): every call into the protocol holds its owner through `hold_owner`, so the owner
// and the protocol it owns live until the call returns.
TEST(CommLifetime, AHandlerThatDropsTheLastReferenceFinishesOnALiveObject) {
  // The owner callback turns the weak pointer into a strong one for the length of each call.
  // Dropping `comm` inside the slot therefore leaves the protocol alive until window_procedure
  // returns.
  auto channel = std::make_shared<qvtest::fake_channel_t>();
  auto windows = std::make_shared<qvtest::fake_windows_t>();
  auto feedback = std::make_shared<qvtest::fake_feedback_t>();
  windows->live = {kTarget, kAgent};
  std::weak_ptr<recording_comm_t> watch;
  auto comm = std::make_shared<recording_comm_t>(*channel, *windows, *feedback,
                                                 std::vector<ffactions::request_row_t>{},
                                                 [&watch] { return std::shared_ptr<void>(watch.lock()); });
  watch = comm;
  ASSERT_TRUE(comm->protocol.create_window(kTarget, kAgent));
  const ffagent_window::window_handle_t window = comm->protocol.message_window();
  // As the class procedure calls it: through the window's pointer, holding no reference.
  ffagent_window::ffcomm_t* raw = &comm->protocol;
  bool alive_after_drop = false;
  comm->table.inside_slot = [&] {
    comm.reset();
    alive_after_drop = !watch.expired();
  };
  // Request 3, starttraining, reaches slot 6, where the recording table runs inside_slot.
  ffagent_window::forwarded_message_t record{std::uint32_t(kTarget), windows->numbers.action_request, 0, 3};
  raw->window_procedure(windows->numbers.hook_ffwm, 0, reinterpret_cast<std::intptr_t>(&record));
  EXPECT_TRUE(alive_after_drop);
  EXPECT_TRUE(watch.expired()) << "let go once the call returned";
  EXPECT_EQ(windows->destroyed, std::vector<ffagent_window::window_handle_t>{window})
      << "the protocol took its window with it";
}

// A storage block goes to the Agent window as ffmemblock with code 5, its bytes equal to the
// serialized storage. A text goes to the same window.
TEST_F(Comm, BlocksAndTextsGoToTheAgentWindow) {
  CInMemStorage st;
  ASSERT_TRUE(st.set_int("x", 1));
  EXPECT_TRUE(comm->sender.send_block(st, ffactions::block_highlight_rect));
  ASSERT_EQ(channel->blocks.size(), 1u);
  EXPECT_EQ(channel->blocks[0].bytes, qvtest::block_of(st));
  EXPECT_EQ(channel->blocks[0].target, kAgent);
  EXPECT_EQ(channel->blocks[0].message, m().ffmemblock);
  EXPECT_EQ(channel->blocks[0].code, 5u);
  EXPECT_TRUE(comm->sender.send_text("12", m().spawn_flm, "name"));
  ASSERT_EQ(channel->texts.size(), 1u);
  EXPECT_EQ(channel->texts[0].target, kAgent);
  EXPECT_EQ(channel->texts[0].text, "12");
}

// --- Creating and destroying the window ---------------------------------------------------------

class Creation : public ::testing::Test {
 protected:
  std::shared_ptr<qvtest::fake_channel_t> channel = std::make_shared<qvtest::fake_channel_t>();
  std::shared_ptr<qvtest::fake_windows_t> windows = std::make_shared<qvtest::fake_windows_t>();
  std::shared_ptr<qvtest::fake_feedback_t> feedback = std::make_shared<qvtest::fake_feedback_t>();
  // The protocol is built over the fakes but no window is created yet. Each test calls
  // create_window itself.
  recording_comm_t comm{*channel, *windows, *feedback};

  // The live set is filled per test. It is only read when create_window runs, which is after
  // SetUp.
  void SetUp() override { windows->live = {kTarget, kAgent}; }
  // A failed creation must leave neither mark on the browser window, so either property counts as
  // marked.
  bool target_marked() {
    return windows->has_property(kTarget, ffagent_window::kHookLoadedProperty) ||
           windows->has_property(kTarget, ffagent_window::kClientProperty);
  }
};

// Creation stores the protocol's address on the message window, and marks the browser window with
// hook-loaded 1 and the message window's handle. It gives that handle to the display and announces
// itself with block code 6, whose storage names the browser window in replytowindow. Destruction
// removes the marks, destroys the window and clears the handle to 0.
TEST_F(Creation, MarksTheBrowserWindowAndAnnouncesIt) {
  tracecore::testing::capture_t trace;
  ASSERT_TRUE(comm.protocol.create_window(kTarget, kAgent));
  const ffagent_window::window_handle_t window = comm.protocol.message_window();
  EXPECT_NE(window, 0u);
  EXPECT_TRUE(comm.protocol.window_alive());
  EXPECT_EQ(windows->get_property(window, ffagent_window::kThisProperty), reinterpret_cast<std::uintptr_t>(&comm.protocol));
  EXPECT_EQ(windows->get_property(kTarget, ffagent_window::kHookLoadedProperty), 1u);
  EXPECT_EQ(windows->get_property(kTarget, ffagent_window::kClientProperty), window);
  EXPECT_EQ(feedback->calls, std::vector<std::string>{"create 0x100 message window " + qvtest::recording_display_t::hex(window)});
  EXPECT_EQ(feedback->message_window, window) << "the icon asks this window, not one found on the thread";
  ASSERT_EQ(channel->blocks.size(), 1u);
  EXPECT_EQ(channel->blocks[0].target, kAgent);
  EXPECT_EQ(channel->blocks[0].message, windows->numbers.ffmemblock);
  EXPECT_EQ(channel->blocks[0].code, 6u);
  CInMemStorage st;
  ASSERT_EQ(ffactions::read_block(channel->blocks[0].bytes, st), serialization::StorageNamed::InMemStorageSpace::read_error::none);
  std::int32_t reply_to = 0;
  EXPECT_TRUE(st.get_int("replytowindow", reply_to));
  EXPECT_EQ(reply_to, std::int32_t(kTarget));
  EXPECT_TRUE(trace.has('<', "ffwin::createwindow"));
  EXPECT_TRUE(trace.contains_matching("^'`I02`'window created. all done.$")) << trace.dump();
  EXPECT_TRUE(trace.contains("ffwinproc"));  // WM_CREATE reached the object's procedure

  tracecore::testing::capture_t later;
  comm.protocol.destroy_window();
  EXPECT_FALSE(target_marked());
  EXPECT_EQ(windows->destroyed, std::vector<ffagent_window::window_handle_t>{window});
  EXPECT_EQ(feedback->calls.back(), "destroy");
  EXPECT_EQ(comm.protocol.message_window(), 0u);
  EXPECT_TRUE(later.has('<', "ffwin::destroy_window"));
  EXPECT_TRUE(later.contains_matching("^'`I02`'destroyed$")) << later.dump();
}

// An announcement that did not go through (the channel's mutex was held, its payload taken) is
// made at the next activation, and only once it has gone through is it not made again.
TEST_F(Creation, AnAnnouncementThatFailedIsMadeAgainOnce) {
  // While sending fails, nothing is announced, and a retry adds nothing. The first retry that
  // succeeds sends the code 6 block, and later retries send nothing more.
  channel->send_fails = true;
  ASSERT_TRUE(comm.protocol.create_window(kTarget, kAgent));
  EXPECT_TRUE(channel->blocks.empty());
  comm.protocol.retry_announcement();
  EXPECT_TRUE(channel->blocks.empty());
  channel->send_fails = false;
  comm.protocol.retry_announcement();
  ASSERT_EQ(channel->blocks.size(), 1u);
  EXPECT_EQ(channel->blocks[0].code, 6u);
  comm.protocol.retry_announcement();
  EXPECT_EQ(channel->blocks.size(), 1u);
}

// Each failure is traced, leaves no live window and no marks, and makes no announcement or display
// call. In the last error, [256] is the browser window 0x100 in decimal.
TEST_F(Creation, FailuresAreTracedAndLeaveNoMarks) {
  struct case_t {
    const char* what;
    ffagent_window::window_handle_t agent;
    bool class_fails = false;
    bool create_fails = false;
    const char* error;
    std::size_t windows_made = 0;
  };
  const case_t cases[] = {
      {.what = "no Agent window", .agent = 0, .error = "0x8000FFFF exception"},
      {.what = "the Agent window is gone", .agent = 0x999, .error = "0x8000FFFF exception"},
      {.what = "the class cannot be registered", .agent = kAgent, .class_fails = true, .error = "cannot regclass"},
      {.what = "the window cannot be created", .agent = kAgent, .create_fails = true,
       .error = "0x80070005 cannot create fb for [256]"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    windows->class_fails = c.class_fails;
    windows->create_fails = c.create_fails;
    tracecore::testing::capture_t trace;
    EXPECT_FALSE(comm.protocol.create_window(kTarget, c.agent));
    EXPECT_TRUE(trace.contains(c.error)) << trace.dump();
    EXPECT_FALSE(comm.protocol.window_alive());
    EXPECT_FALSE(target_marked());
    EXPECT_TRUE(channel->blocks.empty());
    EXPECT_TRUE(feedback->calls.empty());
  }
}

// The exception from the display stops creation after the window exists. The window stays alive,
// but it is neither marked on the browser window nor announced.
TEST_F(Creation, AFailingFeedbackDisplayLeavesTheWindowUnannounced) {
  feedback->create_throws = true;
  tracecore::testing::capture_t trace;
  EXPECT_FALSE(comm.protocol.create_window(kTarget, kAgent));
  EXPECT_TRUE(trace.contains("exception"));
  EXPECT_FALSE(trace.contains("window created"));
  // The window stays, without the browser window's marks and without the announcement: a
  // later Initialize finds it alive and does not make another.
  EXPECT_TRUE(comm.protocol.window_alive());
  EXPECT_FALSE(target_marked());
  EXPECT_TRUE(channel->blocks.empty());
}

}  // namespace
