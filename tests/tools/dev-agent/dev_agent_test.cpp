// The development Agent as the component's tests and the demo use it: its answers (the version
// notice, the fill-in data from its profiles file, the finger query), its windows, and each of
// its fault modes, seen through the component's own channel.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "agent/channel/channel_win32.h"
#include "agent/storage/message_codec.h"
#include "platform/utf.h"
#include "tools/dev-agent/dev_agent_process.h"
#include "tracecore/test_sink.h"

namespace {

using agent_channel::window_handle_t;
using qvtest::dev_agent_t;
using serialization::StorageNamed::InMemStorageSpace::CInMemStorage;
using serialization::StorageNamed::InMemStorageSpace::read_error;

window_handle_t as_handle(HWND w) { return reinterpret_cast<window_handle_t>(w); }
UINT registered(const wchar_t* name) { return ::RegisterWindowMessageW(name); }

// A profiles file of this test's own, removed afterwards.
class profiles_file_t {
 public:
  explicit profiles_file_t(const std::string& text) {
    path_ = std::string(QV_BINARY_DIR) + "/tests/dev_agent_profiles_" + std::to_string(::GetCurrentProcessId()) + ".txt";
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~profiles_file_t() { std::remove(path_.c_str()); }
  std::string windows_path() const { return platform::wide_to_utf8(qvtest::windows_path(path_.c_str())); }

 private:
  std::string path_;
};

// Announces a reply window and takes the version notice that answers it.
struct session_t {
  explicit session_t(const dev_agent_t& agent) : agent_window(as_handle(agent.window())) {}

  bool announce() {
    CInMemStorage st;
    ffactions::encode(ffactions::reply_window_t{as_handle(reply.get())}, st);
    return channel->send_block(qvtest::serialized(st), agent_window, registered(L"WM_QV_AGENT_FFMEMBLOCK"),
                               ffactions::block_reply_window) &&
           reply.next_notice() == ffactions::notice_agent_version;
  }

  // Asks for the fill-in data of form 1 of a manifest; the notice the Agent answers with.
  int request_fillin(std::uint32_t request_id) {
    ffactions::agent_request_t request;
    request.request_id = request_id;
    request.target_window = request.active_window = as_handle(reply.get());
    request.manifest_name = u"bank.test.xml";
    request.current_form = 1;
    CInMemStorage st;
    ffactions::encode_fillin_request(request, st);
    channel->send_block(qvtest::serialized(st), agent_window, registered(L"WM_QV_AGENT_FFMEMBLOCK"),
                        ffactions::block_fillin_request);
    return reply.next_notice();
  }

  bool read(CInMemStorage& out) {
    const auto block = channel->read_block_from_agent();
    return !block.empty() && ffactions::read_block(block.bytes(), out) == read_error::none;
  }

  window_handle_t agent_window;
  std::shared_ptr<agent_channel::channel_t> channel = agent_channel::make_win32_channel();
  qvtest::reply_window_t reply;
};

TEST(DevAgent, FillInRequestIsAnsweredWithTheProfileAndTheRequestId) {
  profiles_file_t profiles(
      "profile Work account\n"
      "username|User name|alice\n"
      "password|Password|s3cret\n");
  dev_agent_t agent({"--profiles", profiles.windows_path()});
  ASSERT_TRUE(agent.started()) << agent.problem();
  session_t session(agent);
  ASSERT_TRUE(session.announce());

  ASSERT_EQ(session.request_fillin(0x23b69d), ffactions::notice_send_data);
  CInMemStorage st;
  ASSERT_TRUE(session.read(st));
  ffactions::data_notice_t notice;
  ASSERT_EQ(ffactions::decode(st, notice), ffactions::decode_error::none);
  EXPECT_EQ(notice.request_id, 0x23b69du);
  EXPECT_EQ(notice.data.profile_name, u"Work account");
  EXPECT_EQ(notice.data.form_index, 1);
  ASSERT_EQ(notice.data.items.size(), 2u);
  EXPECT_EQ(notice.data.items[0].dbname, "username");
  EXPECT_EQ(notice.data.items[0].displayname, u"User name");
  EXPECT_EQ(notice.data.items[0].value.view(), u"alice");
  EXPECT_EQ(notice.data.items[1].value.view(), u"s3cret");
  EXPECT_EQ(notice.data.items[1].memid, 1);

  const auto notices = agent.wait_for("notice", 2);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0]["notice"], 2);
  EXPECT_EQ(notices[1]["notice"], 4);
  EXPECT_EQ(notices[1]["requestID"], 0x23b69d);
}

TEST(DevAgent, WrongRequestIdFaultAnswersWithTheNextNumber) {
  dev_agent_t agent({"--fault", "wrong-request-id"});
  ASSERT_TRUE(agent.started()) << agent.problem();
  session_t session(agent);
  ASSERT_TRUE(session.announce());
  ASSERT_EQ(session.request_fillin(500), ffactions::notice_send_data);
  CInMemStorage st;
  ASSERT_TRUE(session.read(st));
  ffactions::data_notice_t notice;
  ASSERT_EQ(ffactions::decode(st, notice), ffactions::decode_error::none);
  EXPECT_EQ(notice.request_id, 501u);
  EXPECT_TRUE(notice.data.items.empty()) << "no profiles file, no items";
}

TEST(DevAgent, MalformedBlockFaultLeavesALyingLengthThatTheComponentRefuses) {
  dev_agent_t agent({"--fault", "malformed-block"});
  ASSERT_TRUE(agent.started()) << agent.problem();
  session_t session(agent);
  tracecore::testing::capture_t trace;
  ASSERT_TRUE(session.announce());
  EXPECT_TRUE(session.channel->read_block_from_agent().empty());
  EXPECT_TRUE(trace.contains("BLOCK_TO_FF: length")) << trace.dump();
}

TEST(DevAgent, NoAckFaultHoldsTheBrowserUntilTheAgentEnds) {
  dev_agent_t agent({"--fault", "no-ack"});
  ASSERT_TRUE(agent.started()) << agent.problem();
  const auto agent_window = as_handle(agent.window());
  tracecore::testing::capture_t trace;
  auto sent = std::async(std::launch::async, [agent_window] {
    return agent_channel::make_win32_channel()->send_block(std::vector<std::uint8_t>(8, 1), agent_window,
                                                           registered(L"WM_QV_AGENT_FFMEMBLOCK"), 3);
  });
  EXPECT_EQ(sent.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout)
      << "a live Agent is waited for without a time limit";
  EXPECT_EQ(agent.entries("transfer").size(), 1u);
  ::TerminateProcess(agent.process(), 9);
  ASSERT_EQ(sent.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(sent.get());
  EXPECT_TRUE(trace.contains("QVAgent ended during the transfer")) << trace.dump();
}

TEST(DevAgent, AnswersTheFingerQueryAndLogsWhatItsWindowsReceive) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    LRESULT expected;
  } cases[] = {
      {.what = "fingers enrolled by default", .args = {}, .expected = 1},
      {.what = "--fingers 0", .args = {"--fingers", "0"}, .expected = 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dev_agent_t agent(c.args);
    ASSERT_TRUE(agent.started()) << agent.problem();
    EXPECT_EQ(::SendMessageW(agent.window(), registered(L"WM_QV_AGENT_HASFINGERS"), 0, 0), c.expected);

    HWND avatar = ::FindWindowExW(nullptr, nullptr, L"QV_GlobalAvatarClass", L"QV_GlobalAvatar");
    ASSERT_NE(avatar, nullptr);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(avatar, &owner);
    EXPECT_EQ(owner, agent.pid());
    ::SendMessageW(avatar, registered(L"WM_QV_AGENT_GAVATAR_ACTIVATION"), 1, 2);

    const auto messages = agent.wait_for("window_message", 2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["window"], "agent");
    EXPECT_EQ(messages[0]["message"], "WM_QV_AGENT_HASFINGERS");
    EXPECT_EQ(messages[0]["result"], c.expected);
    EXPECT_EQ(messages[1]["window"], "avatar");
    EXPECT_EQ(messages[1]["message"], "WM_QV_AGENT_GAVATAR_ACTIVATION");
    EXPECT_EQ(agent.stop(), 0u);
  }
}

TEST(DevAgent, ASecondAgentRefusesToStart) {
  dev_agent_t agent;
  ASSERT_TRUE(agent.started()) << agent.problem();
  DWORD pid = 0;
  auto second = qvtest::start_program(qvtest::quoted(qvtest::windows_path(QV_DEV_AGENT_PATH)) + L" --log NUL", &pid);
  ASSERT_TRUE(second);
  ASSERT_EQ(::WaitForSingleObject(second.get(), 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ::GetExitCodeProcess(second.get(), &code);
  EXPECT_EQ(code, 1u);
}

}  // namespace
