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
#include "qvoset/settings_store_win32.h"
#include "testing/templates_folder_win32.h"
#include "tools/dev-agent/dev_agent_process.h"
#include "tracecore/test_sink.h"

namespace {

using agent_channel::window_handle_t;
using qvtest::dev_agent_t;
using serialization::StorageNamed::InMemStorageSpace::CInMemStorage;
using serialization::StorageNamed::InMemStorageSpace::read_error;

// Reinterprets the window handle as the channel's own handle type, without any lookup.
window_handle_t as_handle(HWND w) { return reinterpret_cast<window_handle_t>(w); }
// RegisterWindowMessageW returns the same number for the same name in every process, so the test
// and the Agent agree on these message ids.
UINT registered(const wchar_t* name) { return ::RegisterWindowMessageW(name); }
std::string utf8_path(const std::filesystem::path& p) { return platform::wide_to_utf8(p.wstring()); }

// A profiles file of this test's own, removed afterwards.
class profiles_file_t {
 public:
  // The process id in the name keeps parallel test processes apart; within one process only a
  // single profiles_file_t can exist at a time, because each one uses the same path.
  explicit profiles_file_t(const std::string& text) {
    path_ = std::string(QV_BINARY_DIR) + "/tests/dev_agent_profiles_" + std::to_string(::GetCurrentProcessId()) + ".txt";
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before any Agent reads it.
    std::ofstream(path_, std::ios::binary) << text;
  }
  // std::remove reports failure only through its return value, which is ignored here.
  ~profiles_file_t() { std::remove(path_.c_str()); }
  // The Z: drive form of the path, since the Agent takes Windows paths on its command line.
  std::string windows_path() const { return platform::wide_to_utf8(qvtest::windows_path(path_.c_str())); }

 private:
  std::string path_;
};

// Announces a reply window and takes the version notice that answers it.
struct session_t {
  // The Agent window is captured at construction, so a session has to be made only after started()
  // holds.
  explicit session_t(const dev_agent_t& agent) : agent_window(as_handle(agent.window())) {}

  // Succeeds only when the send succeeds and the next WM_QV_AGENT_REQUEST posted to the reply
  // window carries notice_agent_version; the && short-circuits, so a failed send does not wait out
  // the 10 s.
  bool announce() {
    CInMemStorage st;
    ffactions::encode(ffactions::reply_window_t{as_handle(reply.get())}, st);
    return channel->send_block(qvtest::serialized(st), agent_window, registered(L"WM_QV_AGENT_FFMEMBLOCK"),
                               ffactions::block_reply_window) &&
           reply.next_notice() == ffactions::notice_agent_version;
  }

  // Asks for the fill-in data of form 1 of a manifest; the notice the Agent answers with.
  int request_fillin(std::uint32_t request_id, const std::u16string& manifest = u"bank.test.xml",
                     std::int32_t profile_index = -1) {
    // The reply window serves as both target and active window, so the Agent's answer reaches this
    // session's message queue.
    ffactions::agent_request_t request;
    request.request_id = request_id;
    request.target_window = request.active_window = as_handle(reply.get());
    request.manifest_name = manifest;
    request.current_form = 1;
    // -1 asks for no particular profile; the cases below show the Agent then reporting
    // profile_index 0.
    request.profile_index = profile_index;
    CInMemStorage st;
    ffactions::encode_fillin_request(request, st);
    // The send result is ignored; a failed send appears as -1 from next_notice once its wait has
    // run out.
    channel->send_block(qvtest::serialized(st), agent_window, registered(L"WM_QV_AGENT_FFMEMBLOCK"),
                        ffactions::block_fillin_request);
    return reply.next_notice();
  }

  // Sends a block of code 2, 3 or 4 as the component's training and profile operations do.
  bool send(const CInMemStorage& st, std::int32_t code) {
    return channel->send_block(qvtest::serialized(st), agent_window, registered(L"WM_QV_AGENT_FFMEMBLOCK"), code);
  }

  // Reads the block the Agent left for the component, so it must follow the notice that announces
  // that block; an empty block or any read_error makes it return false.
  bool read(CInMemStorage& out) {
    const auto block = channel->read_block_from_agent();
    return !block.empty() && ffactions::read_block(block.bytes(), out) == read_error::none;
  }

  window_handle_t agent_window;
  // Each session has a channel of its own.
  std::shared_ptr<agent_channel::channel_t> channel = agent_channel::make_win32_channel();
  // Created on the test thread, where next_posted and next_notice peek its messages; a window
  // owned by another thread would never see them.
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

  // The request id is arbitrary; the answer has to echo it back unchanged.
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
  EXPECT_EQ(notice.data.items[1].memid, -1) << "an item names its fields by dbname, whatever their position";

  // wait_for polls the log every 10 ms for up to 10 s until two "notice" entries exist; the second
  // one must carry the request id.
  const auto notices = agent.wait_for("notice", 2);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0]["notice"], 2);
  EXPECT_EQ(notices[1]["notice"], 4);
  EXPECT_EQ(notices[1]["requestID"], 0x23b69d);
}

// With this fault every answer carries the request id plus one: 500 is answered as 501 and 700 as
// 701.
TEST(DevAgent, WrongRequestIdFaultAnswersWithTheNextNumber) {
  profiles_file_t profiles("profile Work\nusername|User|alice\n");
  dev_agent_t agent({"--fault", "wrong-request-id", "--profiles", profiles.windows_path()});
  ASSERT_TRUE(agent.started()) << agent.problem();
  session_t session(agent);
  ASSERT_TRUE(session.announce());
  ASSERT_EQ(session.request_fillin(500), ffactions::notice_send_data);
  CInMemStorage st;
  ASSERT_TRUE(session.read(st));
  ffactions::data_notice_t notice;
  ASSERT_EQ(ffactions::decode(st, notice), ffactions::decode_error::none);
  EXPECT_EQ(notice.request_id, 501u);
  EXPECT_EQ(notice.data.items.size(), 1u);

  // The abort of a request it has no profile for carries the wrong number as well.
  ASSERT_EQ(session.request_fillin(700, u"x.xml", 5), ffactions::notice_request_aborted);
  ASSERT_TRUE(session.read(st));
  ffactions::aborted_notice_t aborted;
  ffactions::decode(st, aborted);
  EXPECT_EQ(aborted.request_id, 701u);
}

// Profiles tied to manifests: the request's manifest and profile index choose; a request with
// no profile there is aborted with its own ID, so that the component's operation ends.
TEST(DevAgent, FillInRequestsGetAProfileOfTheirManifestOrAreAborted) {
  // Two profiles are tied to bank.xml by file name and one is tied to a full path; Shop lies
  // between the two bank profiles.
  profiles_file_t profiles(
      "profile Bank main\nmanifest bank.xml\nuser|User|alice\n"
      "profile Shop\nmanifest Z:\\m\\shop.xml\nuser|User|sam\n"
      "profile Bank second\nmanifest bank.xml\nuser|User|bob\n");
  dev_agent_t agent({"--profiles", profiles.windows_path()});
  ASSERT_TRUE(agent.started()) << agent.problem();
  session_t session(agent);
  ASSERT_TRUE(session.announce());
  const struct {
    const char* what;
    std::u16string manifest;
    std::int32_t index;
    const char* profile;  // nullptr: aborted
  } cases[] = {
      {.what = "the first of the manifest", .manifest = u"Z:\\m\\bank.xml", .index = -1, .profile = "Bank main"},
      {.what = "by index, passing the other manifest's", .manifest = u"Z:\\m\\bank.xml", .index = 1,
       .profile = "Bank second"},
      {.what = "a foreign manifest by its file name", .manifest = u"alien|Z:\\m\\alien\\bank.xml", .index = 0,
       .profile = "Bank main"},
      {.what = "by full name", .manifest = u"z:\\M\\SHOP.xml", .index = -1, .profile = "Shop"},
      {.what = "an index beyond its profiles", .manifest = u"Z:\\m\\bank.xml", .index = 2, .profile = nullptr},
      {.what = "a manifest without profiles", .manifest = u"Z:\\m\\other.xml", .index = -1, .profile = nullptr},
  };
  // Each case gets its own id (0x101, 0x102, …), so every answer has to match its own request.
  std::uint32_t id = 0x100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++id;
    const int answer = session.request_fillin(id, c.manifest, c.index);
    CInMemStorage st;
    // Data and abort answers both leave a block, so it is read before the notice is checked.
    ASSERT_TRUE(session.read(st));
    if (!c.profile) {
      ASSERT_EQ(answer, ffactions::notice_request_aborted);
      ffactions::aborted_notice_t aborted;
      ffactions::decode(st, aborted);
      EXPECT_EQ(aborted.request_id, id);
      continue;
    }
    ASSERT_EQ(answer, ffactions::notice_send_data);
    ffactions::data_notice_t notice;
    ASSERT_EQ(ffactions::decode(st, notice), ffactions::decode_error::none);
    EXPECT_EQ(notice.request_id, id);
    EXPECT_EQ(platform::utf16_to_utf8(notice.data.profile_name), c.profile);
    EXPECT_EQ(notice.data.form_index, 1) << "the request's current form";
    // Indices count only among the manifest's own profiles: index 1 picks "Bank second" even
    // though Shop comes before it in the file, and -1 is reported as 0.
    EXPECT_EQ(notice.data.profile_index, c.index < 0 ? 0 : c.index) << "the chosen profile's position";
  }
}

// A manifest as training writes it: generated field names, one password field.
std::string trained_manifest_xml(const std::string& url) {
  // Only Login and Password carry useit="1"; Search does not.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest><forms><form>"
         "<detection web_murl=\"" + url + "\"/>"
         "<fields>"
         "<field displayname=\"Search\" type=\"edit\" dbname=\"{S-1}\" path_ext=\"[sid]0.0..\"/>"
         "<field displayname=\"Login\" type=\"edit\" dbname=\"{U-2}\" path_ext=\"[sid]0.1..\" useit=\"1\"/>"
         "<field displayname=\"Password\" type=\"edit\" dbname=\"{P-3}\" path_ext=\"[sid]0.2..\" password=\"1\" useit=\"1\"/>"
         "</fields></form></forms></manifest>\n";
}

// Training: the manifest is stored under a name of the Agent's own, the table republished so
// that the component's reader finds it, the component told, and the copied profile (under the
// new field names) sent for the page and kept for the manifest's later fill-ins.
TEST(DevAgent, TrainingStoresTheManifestRepublishesAndAnswersWithTheCopiedProfile) {
  // Three items: username and password get the trained field names, while pin has no counterpart
  // and keeps its own name.
  profiles_file_t profiles("profile Trainee\nusername|User|carol\npassword|Pass|pw-carol\npin|PIN|42\n");
  qvtest::scratch_folder_t folder;
  // An existing trained-1.xml pushes the new manifest to trained-2.xml.
  folder.write("trained-1.xml", trained_manifest_xml("https://old.example.net/"));
  dev_agent_t agent({"--profiles", profiles.windows_path(), "--manifests", utf8_path(folder.path()),
                     "--train-profile", "Trainee"});
  ASSERT_TRUE(agent.started()) << agent.problem();
  session_t session(agent);
  ASSERT_TRUE(session.announce());

  const std::string xml = trained_manifest_xml("https://login.example.com/signon");
  ffactions::training_request_t request;
  request.request_id = 0x4242;
  request.domain_manifest_names = "";
  request.new_manifest_xml = xml;
  CInMemStorage st;
  ffactions::encode_create_manifest(request, st);
  ASSERT_TRUE(session.send(st, ffactions::block_create_manifest));

  // First the action request "cacheupdated" to the announced window, then the data.
  const auto action = session.reply.next_posted();
  ASSERT_TRUE(action);
  EXPECT_EQ(action->message, registered(L"WM_QV_ACTIONREQUEST_FRHOOK"));
  EXPECT_EQ(action->lparam, 4);
  const auto data = session.reply.next_posted();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->message, registered(L"WM_QV_AGENT_REQUEST"));
  ASSERT_EQ(data->wparam, WPARAM(ffactions::notice_send_data));
  CInMemStorage answer;
  ASSERT_TRUE(session.read(answer));
  ffactions::data_notice_t notice;
  ASSERT_EQ(ffactions::decode(answer, notice), ffactions::decode_error::none);
  EXPECT_EQ(notice.request_id, 0x4242u);
  EXPECT_EQ(platform::utf16_to_utf8(notice.manifest_xml), xml);
  // username → {U-2}, password → {P-3}, pin stays "pin"; Search is not used, so three items come
  // back, not four.
  ASSERT_EQ(notice.data.items.size(), 3u);
  EXPECT_EQ(notice.data.items[0].dbname, "{U-2}");
  EXPECT_EQ(notice.data.items[0].value.view(), u"carol");
  EXPECT_EQ(notice.data.items[1].dbname, "{P-3}");
  EXPECT_EQ(notice.data.items[2].dbname, "pin");

  // Stored beside the file that was there, under the next free name, and listed.
  const auto stored = folder.path() / "trained-2.xml";
  const auto on_disk = platform::read_file(stored);
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(std::string(on_disk->begin(), on_disk->end()), xml);
  manifests::locations::shared_lookup_table_t table;
  manifests::locations::manifest_store_t store(table, {});
  EXPECT_EQ(platform::utf16_to_utf8(store.manifest_names_for_url(u"https://www.example.com/")),
            utf8_path(folder.path()) + "\\trained-2.xml");
  const auto trained = agent.wait_for("trained", 1);
  ASSERT_EQ(trained.size(), 1u);
  EXPECT_EQ(trained[0]["stored"], true);
  EXPECT_EQ(trained[0]["file"], utf8_path(stored));
  EXPECT_EQ(trained[0]["republished"], 2);

  // A later fill-in for the new manifest gets the copy, not the untied original.
  ASSERT_EQ(session.request_fillin(0x4343, platform::utf8_to_utf16(utf8_path(stored))), ffactions::notice_send_data);
  ASSERT_TRUE(session.read(answer));
  ffactions::data_notice_t later;
  ASSERT_EQ(ffactions::decode(answer, later), ffactions::decode_error::none);
  ASSERT_EQ(later.data.items.size(), 3u);
  EXPECT_EQ(later.data.items[1].dbname, "{P-3}");
}

// What the Agent does not store or cannot tie a profile to ends the component's operation.
TEST(DevAgent, TrainingThatCannotBeServedIsAborted) {
  // Each case gets a fresh folder and a fresh Agent, so no manifest stored in one case can affect
  // another.
  profiles_file_t profiles("profile Trainee\nusername|User|carol\npassword|Pass|pw-carol\n");
  const struct {
    const char* what;
    bool folder;
    bool train_profile;
    std::string xml;
    bool stored;
  } cases[] = {
      {.what = "no folder of manifests", .folder = false, .train_profile = true,
       .xml = trained_manifest_xml("https://a.example.com/"), .stored = false},
      {.what = "a manifest that does not parse", .folder = true, .train_profile = true,
       .xml = "<manifest><forms>", .stored = false},
      {.what = "stored, but no profile to tie", .folder = true, .train_profile = false,
       .xml = trained_manifest_xml("https://a.example.com/"), .stored = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::scratch_folder_t folder;
    std::vector<std::string> args{"--profiles", profiles.windows_path()};
    // The options are passed as pairs, just as on the command line; leaving one out takes that
    // case's reason away.
    if (c.folder) args.insert(args.end(), {"--manifests", utf8_path(folder.path())});
    if (c.train_profile) args.insert(args.end(), {"--train-profile", "Trainee"});
    dev_agent_t agent(args);
    ASSERT_TRUE(agent.started()) << agent.problem();
    session_t session(agent);
    ASSERT_TRUE(session.announce());
    ffactions::training_request_t request;
    request.request_id = 77;
    request.new_manifest_xml = c.xml;
    CInMemStorage st;
    ffactions::encode_create_manifest(request, st);
    ASSERT_TRUE(session.send(st, ffactions::block_create_manifest));
    ASSERT_EQ(session.reply.next_notice(), ffactions::notice_request_aborted);
    CInMemStorage answer;
    ASSERT_TRUE(session.read(answer));
    ffactions::aborted_notice_t aborted;
    ffactions::decode(answer, aborted);
    EXPECT_EQ(aborted.request_id, 77u);
    // trained-1.xml exists only where the manifest was stored, although the request is aborted in
    // all three cases.
    EXPECT_EQ(std::filesystem::exists(folder.path() / "trained-1.xml"), c.stored);
    const auto trained = agent.wait_for("trained", 1);
    ASSERT_EQ(trained.size(), 1u);
    EXPECT_EQ(trained[0]["stored"], c.stored) << trained[0].dump();
    // Even the case that stores the manifest leaves no "action_request" entry in the log.
    EXPECT_TRUE(agent.entries("action_request").empty()) << "nothing to tell the component";
    EXPECT_EQ(agent.stop(), 0u);
  }
}

// A password change and a profile operation are logged and their operations ended.
TEST(DevAgent, PasswordChangesAndProfileOperationsAreLoggedAndEnded) {
  dev_agent_t agent;
  ASSERT_TRUE(agent.started()) << agent.problem();
  session_t session(agent);
  ASSERT_TRUE(session.announce());

  ffactions::training_request_t change;
  change.request_id = 31;
  // Newline-separated names; the log records them split into a JSON array.
  change.domain_manifest_names = "Z:\\m\\bank.xml\nZ:\\m\\bank-old.xml";
  CInMemStorage st;
  ffactions::encode_change_password(change, st);
  ASSERT_TRUE(session.send(st, ffactions::block_change_password));
  ASSERT_EQ(session.reply.next_notice(), ffactions::notice_request_aborted);
  const auto changes = agent.wait_for("change_password", 1);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]["requestID"], 31);
  EXPECT_EQ(changes[0]["domainmanifestnames"], nlohmann::json::array({"Z:\\m\\bank.xml", "Z:\\m\\bank-old.xml"}));

  ffactions::agent_request_t edit;
  edit.request_id = 32;
  // The operation number is passed through unchanged and logged as it is.
  edit.operation = 3;
  edit.manifest_name = u"Z:\\m\\bank.xml";
  CInMemStorage op;
  ffactions::encode_profile_operation(edit, op);
  ASSERT_TRUE(session.send(op, ffactions::block_profile_operation));
  ASSERT_EQ(session.reply.next_notice(), ffactions::notice_request_aborted);
  CInMemStorage answer;
  ASSERT_TRUE(session.read(answer));
  ffactions::aborted_notice_t aborted;
  ffactions::decode(answer, aborted);
  EXPECT_EQ(aborted.request_id, 32u);
  const auto operations = agent.wait_for("profile_operation", 1);
  ASSERT_EQ(operations.size(), 1u);
  EXPECT_EQ(operations[0]["operation"], 3);
  EXPECT_EQ(operations[0]["manifestfilename"], "Z:\\m\\bank.xml");
}

// Successive announcements get the versions in turn, the last one repeated.
TEST(DevAgent, AnnouncementsGetTheVersionsInTurn) {
  // A comma-separated list that takes hex and decimal: 17152 is 0x4300. The third announcement
  // gets 0x4300 again because the last version repeats.
  dev_agent_t agent({"--version", "0x42FF,17152"});
  ASSERT_TRUE(agent.started()) << agent.problem();
  session_t session(agent);
  for (std::int32_t expected : {0x42FF, 0x4300, 0x4300}) {
    SCOPED_TRACE(expected);
    ASSERT_TRUE(session.announce());
    CInMemStorage st;
    ASSERT_TRUE(session.read(st));
    ffactions::version_notice_t notice;
    ffactions::decode(st, notice);
    EXPECT_EQ(notice.version, expected);
  }
}

// The quick-link file is named by the setting the component reads while the Agent runs, and
// the setting is as it was once the Agent has ended.
TEST(DevAgent, QuickLinksAreNamedByTheSettingWhileTheAgentRuns) {
  std::wstring before;
  // The setting as it stood before, and whether it existed at all, so both can be compared once
  // the Agent has ended.
  const bool had_before = qvoset::read_setting(L"quicklink_filename", before) == S_OK;
  qvtest::scratch_folder_t folder;
  folder.write("links.txt", "[shortcutrecord]\r\nurl=https://bank.test/\r\nprofile=2\r\n");
  const std::string file = utf8_path(folder.path() / "links.txt");
  {
    // Inside its own scope, so the agent and its log are gone before the setting is read again.
    dev_agent_t agent({"--quicklinks", file});
    ASSERT_TRUE(agent.started()) << agent.problem();
    std::wstring value;
    ASSERT_EQ(qvoset::read_setting(L"quicklink_filename", value), S_OK);
    EXPECT_EQ(platform::wide_to_utf8(value), file);
    const auto logged = agent.wait_for("quicklinks", 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["file"], file);
    EXPECT_EQ(agent.stop(), 0u);
  }
  std::wstring after;
  const bool has_after = qvoset::read_setting(L"quicklink_filename", after) == S_OK;
  EXPECT_EQ(has_after, had_before);
  EXPECT_EQ(after, before);

  // A quick-link file that does not exist makes the Agent exit with code 1 before its window
  // appears, which dev_agent_t reports as its problem.
  dev_agent_t missing({"--quicklinks", utf8_path(folder.path() / "none.txt")});
  EXPECT_FALSE(missing.started());
  EXPECT_NE(missing.problem().find("ended with 1"), std::string::npos) << missing.problem();
}

TEST(DevAgent, MalformedBlockFaultLeavesALyingLengthThatTheComponentRefuses) {
  dev_agent_t agent({"--fault", "malformed-block"});
  ASSERT_TRUE(agent.started()) << agent.problem();
  session_t session(agent);
  // The capture is created before announce, so it catches what the channel traces while the block
  // is being handled.
  tracecore::testing::capture_t trace;
  ASSERT_TRUE(session.announce());
  // The block's stated length does not match it, and the component's reader returns an empty block
  // instead of a partial one.
  EXPECT_TRUE(session.channel->read_block_from_agent().empty());
  EXPECT_TRUE(trace.contains("BLOCK_TO_FF: length")) << trace.dump();
}

// Each acknowledged transfer says how long the Agent held its block before acknowledging it: a
// share of the browser's wait for the acknowledgement, which is never shorter.
TEST(DevAgent, AnAcknowledgedTransferSaysHowLongTheAgentHeldTheBlock) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    double at_least_ms, below_ms;
  } cases[] = {
      {.what = "an Agent that acknowledges at once", .args = {}, .at_least_ms = 0, .below_ms = 400},
      {.what = "a slow Agent", .args = {"--ack-delay", "400"}, .at_least_ms = 400, .below_ms = 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dev_agent_t agent(c.args);
    ASSERT_TRUE(agent.started()) << agent.problem();
    // The browser's wait is timed around the whole send_block call, which returns only after the
    // acknowledgement.
    const auto start = std::chrono::steady_clock::now();
    // An 8-byte payload of code 3, one of the codes that send uses above.
    ASSERT_TRUE(agent_channel::make_win32_channel()->send_block(std::vector<std::uint8_t>(8, 1), as_handle(agent.window()),
                                                                registered(L"WM_QV_AGENT_FFMEMBLOCK"), 3));
    const std::chrono::duration<double, std::milli> browser_waited = std::chrono::steady_clock::now() - start;
    const auto transfers = agent.wait_for("transfer", 1);
    ASSERT_EQ(transfers.size(), 1u);
    ASSERT_TRUE(transfers[0].contains("ack_ms")) << transfers[0].dump();
    const double held = transfers[0]["ack_ms"].get<double>();
    EXPECT_GE(held, c.at_least_ms);
    EXPECT_LT(held, c.below_ms);
    // The time the Agent held the block cannot be longer than the time the sender waited.
    EXPECT_LE(held, browser_waited.count()) << "the browser waited for the acknowledgement all that time";
  }
}

TEST(DevAgent, NoAckFaultHoldsTheBrowserUntilTheAgentEnds) {
  dev_agent_t agent({"--fault", "no-ack"});
  ASSERT_TRUE(agent.started()) << agent.problem();
  const auto agent_window = as_handle(agent.window());
  tracecore::testing::capture_t trace;
  // Run on a separate thread because, without an acknowledgement, send_block blocks while the
  // Agent is alive.
  auto sent = std::async(std::launch::async, [agent_window] {
    return agent_channel::make_win32_channel()->send_block(std::vector<std::uint8_t>(8, 1), agent_window,
                                                           registered(L"WM_QV_AGENT_FFMEMBLOCK"), 3);
  });
  // Still blocked after 1.5 s, yet by then the Agent has logged the transfer, so entries() reads
  // the log without waiting.
  EXPECT_EQ(sent.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout)
      << "a live Agent is waited for up to the acknowledgement's bound";
  const auto transfers = agent.entries("transfer");
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_FALSE(transfers[0].contains("ack_ms")) << "never acknowledged";
  ::TerminateProcess(agent.process(), 9);
  // Once the Agent has been killed the send has to return within 5 s, and it returns true.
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
    // SendMessageW waits for the Agent's answer: 1 by default, 0 with --fingers 0.
    EXPECT_EQ(::SendMessageW(agent.window(), registered(L"WM_QV_AGENT_HASFINGERS"), 0, 0), c.expected);

    // The avatar window is found by class and title, then tied to the Agent through the process id
    // that CreateProcess reported.
    HWND avatar = ::FindWindowExW(nullptr, nullptr, L"QV_GlobalAvatarClass", L"QV_GlobalAvatar");
    ASSERT_NE(avatar, nullptr);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(avatar, &owner);
    EXPECT_EQ(owner, agent.pid());
    ::SendMessageW(avatar, registered(L"WM_QV_AGENT_GAVATAR_ACTIVATION"), 1, 2);

    // The log keeps window messages in the order received, the query first and the activation
    // second.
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
  // Started with start_program rather than dev_agent_t, which refuses to start while an Agent
  // window exists; "--log NUL" leaves no file behind.
  auto second = qvtest::start_program(qvtest::quoted(qvtest::windows_path(QV_DEV_AGENT_PATH)) + L" --log NUL", &pid);
  ASSERT_TRUE(second);
  ASSERT_EQ(::WaitForSingleObject(second.get(), 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ::GetExitCodeProcess(second.get(), &code);
  // Exit code 1 within 10 s, while the first Agent keeps running.
  EXPECT_EQ(code, 1u);
}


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
  // A sub-folder's manifests are listed as foreign: "alien|" followed by that folder's path.
  folder.write("alien/partner.xml", manifest("web_murl=\"https://partner.example.com/\""));
  const std::string own = utf8_path(folder.path()) + "\\";
  const std::string alien = utf8_path(folder.path() / "alien") + "\\";

  dev_agent_t agent({"--manifests", utf8_path(folder.path())});
  ASSERT_TRUE(agent.started()) << agent.problem();
  manifests::locations::shared_lookup_table_t table;
  manifests::locations::manifest_store_t store(table, {});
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
  // All four files are listed, broken.xml among them, marked by a "problem" key.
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
  // Once the Agent has exited, the table no longer opens.
  EXPECT_FALSE(table.open()) << "the table outlived the Agent";
}

// The component reads manifests only below its template roots and the installation directory:
// the Agent says so when its folder lies elsewhere, and says nothing for one below the roaming
// templates directory.
TEST(DevAgent, WarnsWhenItsFolderOfManifestsIsOneTheComponentRefuses) {
  const struct {
    const char* what;
    bool templates;
  } cases[] = {{.what = "a folder in the temporary directory", .templates = false},
               {.what = "a folder below the roaming templates directory", .templates = true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::scratch_folder_t elsewhere;
    // Both iterations create the templates folder; only the second one hands it to the Agent.
    qvtest::templates_folder_t templates("dev_agent_warning");
    const std::string folder = c.templates ? templates.win() : utf8_path(elsewhere.path());
    dev_agent_t agent({"--manifests", folder});
    ASSERT_TRUE(agent.started()) << agent.problem();
    // Waits for the "start" entry, then reads the warnings once without waiting any further.
    agent.wait_for("start", 1);
    const auto warnings = agent.entries("warning");
    if (c.templates) {
      // The streamed message is evaluated only when the expectation fails, which is when warnings
      // is not empty.
      EXPECT_TRUE(warnings.empty()) << warnings[0].dump();
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0]["why"].get<std::string>().find("lies outside the folders the component reads manifests from"),
                std::string::npos);
    }
    EXPECT_EQ(agent.stop(), 0u);
  }
}

TEST(DevAgent, RefusesAFolderOfManifestsThatIsNotThere) {
  qvtest::scratch_folder_t folder;
  // A folder that does not exist makes the Agent exit with code 1 before its window appears.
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
  manifests::locations::environment_location_source_t source;
  manifests::locations::template_locations_t locations(source);
  // The saver sends through the real channel with WM_QV_AGENT_MANIFEST, with its template
  // locations taken from the environment.
  manifests::textfiles::text_saver_t saver(*channel, registered(L"WM_QV_AGENT_MANIFEST"), locations);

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
  // The log keeps every transfer, so each case waits for one more entry than the last and checks
  // the newest one.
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
      // read_file comes back empty when the Agent has not created the file.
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
  // Sent directly rather than through a saver; without --write-files the transfer has no "written"
  // key and nothing reaches the disk.
  ASSERT_TRUE(channel->send_text("bank.test\r\n", as_handle(agent.window()), registered(L"WM_QV_AGENT_MANIFEST"),
                                 utf8_path(path)));
  const auto transfers = agent.wait_for("transfer", 1);
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_EQ(transfers[0]["text"], "bank.test\r\n");
  EXPECT_FALSE(transfers[0].contains("written"));
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
