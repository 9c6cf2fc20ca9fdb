// The development Agent as the component's tests and the demo use it: its answers (the version
// notice, the fill-in data from its profiles file, the finger query), its windows, and each of
// its fault modes, seen through the component's own channel; the lookup table it publishes,
// read with the component's reader, and the files it writes for the component.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "agent/channel/channel_win32.h"
#include "agent/storage/message_codec.h"
#include "manifest/locations/lookup_table_win32.h"
#include "manifest/locations/template_roots.h"
#include "manifest/scratch_folder.h"
#include "manifest/textfiles/text_saver.h"
#include "platform/platform.h"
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

std::string utf8_path(const std::filesystem::path& p) { return platform::wide_to_utf8(p.wstring()); }

// The names the component's reader finds in the table the Agent publishes for a folder:
// own and foreign manifests by domain, a file that does not load left out and logged; the
// table goes with the Agent.
TEST(DevAgent, PublishesTheLookupTableOfAFolderOfManifests) {
  const auto manifest = [](const std::string& detection) {
    return "<manifest><forms><form><detection " + detection + "/></form></forms></manifest>";
  };
  qvtest::scratch_folder_t folder;
  folder.write("bank.xml", manifest("web_murl=\"https://login.example.com/signon\""));
  folder.write("org.xml", manifest("web_ourl=\"https://example.org/\""));
  folder.write("broken.xml", "<manifest><forms>");
  folder.write("alien/partner.xml", manifest("web_murl=\"https://partner.example.com/\""));
  const std::string own = utf8_path(folder.path()) + "\\";
  const std::string alien = utf8_path(folder.path() / "alien") + "\\";

  dev_agent_t agent({"--manifests", utf8_path(folder.path())});
  ASSERT_TRUE(agent.started()) << agent.problem();
  manifest_locations::shared_lookup_table_t table;
  manifest_locations::manifest_store_t store(table);
  const struct {
    const char* what;
    std::u16string url;
    std::string names;
  } cases[] = {
      {.what = "an own and a foreign manifest of one domain",
       .url = u"https://www.example.com/login",
       .names = own + "bank.xml\nalien|" + alien + "partner.xml"},
      {.what = "another domain", .url = u"http://example.org/", .names = own + "org.xml"},
      {.what = "a domain no manifest names", .url = u"https://example.edu/", .names = ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::utf16_to_utf8(store.manifest_names_for_url(c.url)), c.names);
  }

  const auto published = agent.wait_for("lookup_table", 1);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0]["name"], "QV_ZEM_LOOKUP_CACHE");
  const auto& listed = published[0]["manifests"];
  ASSERT_EQ(listed.size(), 4u) << published[0].dump();
  std::size_t left_out = 0;
  for (const auto& m : listed) {
    if (!m.contains("problem")) continue;
    ++left_out;
    EXPECT_NE(m["file"].get<std::string>().find("broken.xml"), std::string::npos);
  }
  EXPECT_EQ(left_out, 1u) << published[0].dump();

  EXPECT_EQ(agent.stop(), 0u);
  tracecore::testing::capture_t trace;
  EXPECT_FALSE(table.open()) << "the table outlived the Agent";
}

TEST(DevAgent, RefusesAFolderOfManifestsThatIsNotThere) {
  qvtest::scratch_folder_t folder;
  dev_agent_t agent({"--manifests", utf8_path(folder.path() / "missing")});
  EXPECT_FALSE(agent.started());
  EXPECT_NE(agent.problem().find("ended with 1"), std::string::npos) << agent.problem();
}

// The component's savefile, through the real channel: the Agent writes the text under the path
// when it lies inside the folder it was given, before it acknowledges, and nowhere else.
TEST(DevAgent, WritesTheFilesTheComponentSaves) {
  qvtest::scratch_folder_t root, elsewhere;
  dev_agent_t agent({"--write-files", utf8_path(root.path())});
  ASSERT_TRUE(agent.started()) << agent.problem();
  auto channel = agent_channel::make_win32_channel();
  manifest_locations::environment_location_source_t source;
  manifest_locations::template_locations_t locations(source);
  textfiles::text_saver_t saver(*channel, registered(L"WM_QV_AGENT_MANIFEST"), locations);

  const struct {
    const char* what;
    std::filesystem::path path;
    std::string text;
    bool written;
  } cases[] = {
      {.what = "a list file in the folder", .path = root.path() / "dontprompt.txt",
       .text = "bank.test\r\nshop.test\r\n", .written = true},
      {.what = "a file in a new sub-folder, replaced", .path = root.path() / "usr" / "quick.txt",
       .text = "first", .written = true},
      {.what = "the same file again", .path = root.path() / "usr" / "quick.txt", .text = "second", .written = true},
      {.what = "a path that climbs out of the folder",
       .path = root.path() / ".." / elsewhere.path().filename() / "x.txt", .text = "no", .written = false},
      {.what = "another folder", .path = elsewhere.path() / "y.txt", .text = "no", .written = false},
  };
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    saver.savefile(platform::wide_to_utf16(c.path.wstring()), c.text);
    const auto transfers = agent.wait_for("transfer", ++sent);
    ASSERT_EQ(transfers.size(), sent);
    const auto& entry = transfers.back();
    EXPECT_EQ(entry["message"], "WM_QV_AGENT_MANIFEST");
    EXPECT_EQ(entry["name"], utf8_path(c.path));
    EXPECT_EQ(entry["written"], c.written);
    const auto on_disk = platform::read_file(c.path);
    if (c.written) {
      ASSERT_TRUE(on_disk);
      EXPECT_EQ(std::string(on_disk->begin(), on_disk->end()), c.text);
    } else {
      EXPECT_FALSE(on_disk) << "written outside the folder";
    }
  }
}

TEST(DevAgent, WithoutAFolderTheSavedFilesAreOnlyLogged) {
  qvtest::scratch_folder_t root;
  dev_agent_t agent;
  ASSERT_TRUE(agent.started()) << agent.problem();
  const auto path = root.path() / "dontprompt.txt";
  auto channel = agent_channel::make_win32_channel();
  ASSERT_TRUE(channel->send_text("bank.test\r\n", as_handle(agent.window()), registered(L"WM_QV_AGENT_MANIFEST"),
                                 utf8_path(path)));
  const auto transfers = agent.wait_for("transfer", 1);
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_EQ(transfers[0]["text"], "bank.test\r\n");
  EXPECT_FALSE(transfers[0].contains("written"));
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
