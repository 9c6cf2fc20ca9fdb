// The channel against a real development Agent in a process of its own: what crosses, byte
// for byte, as the Agent logs it; what happens without an Agent, with a dying or a slow one;
// the security of the objects the component creates; two browser processes at once.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "agent/channel/agent_identity_win32.h"
#include "agent/channel/block_pattern.h"
#include "agent/channel/channel_names.h"
#include "agent/channel/channel_security_win32.h"
#include "agent/channel/channel_win32.h"
#include "agent/channel/transfer_block.h"
#include "agent/storage/message_codec.h"
#include "platform/utf.h"
#include "testing/dev_installation_win32.h"
#include "tools/dev-agent/dev_agent_process.h"
#include "tracecore/test_sink.h"

namespace {

using agent_channel::window_handle_t;
using platform::win32::unique_handle;
using platform::win32::unique_local;
using qvtest::dev_agent_t;
using tracecore::testing::capture_t;
using clock_type = std::chrono::steady_clock;

// window_handle_t is the channel's integer form of a window, and the cast keeps the handle's bits.
window_handle_t as_handle(HWND w) { return reinterpret_cast<window_handle_t>(w); }
// This is the value the Agent's log shows for a window: the handle is cut to its low 32 bits and
// read as signed. For example, a low word of 0x80000010 compares as a negative number.
std::int64_t logged(HWND w) { return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(w)); }
// RegisterWindowMessageW gives the same id for one name in every process of the session, so the
// sender, the Agent and the target agree on it.
UINT registered(const wchar_t* name) { return ::RegisterWindowMessageW(name); }

// Counts the captured lines of one kind that contain text. An empty text matches every line of
// that kind, which the tests use to count all errors.
std::size_t count_lines(const capture_t& trace, char kind, const std::string& text) {
  std::size_t n = 0;
  for (const auto& line : trace.lines())
    if (line.kind == kind && line.text.find(text) != std::string::npos) ++n;
  return n;
}

// Uses the steady clock, so changes to the wall clock do not disturb the timing bounds.
double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// A message-only window on a thread of its own, so that the Agent can deliver a relayed
// message to it while the test's thread waits in the handshake. It answers `answer` with
// wParam + lParam + 1.
class window_thread_t {
 public:
  // The constructor waits until run() has created the window, so window() is valid once
  // construction returns.
  explicit window_thread_t(UINT answer) : answer_(answer) {
    thread_ = std::thread([this] { run(); });
    while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // WM_CLOSE is posted to the window's own thread, where the window procedure ends the message
  // loop, so join returns.
  ~window_thread_t() {
    ::PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  HWND window() const { return window_; }
  // The tests read this count to confirm that a relayed message reached the window, and how many
  // times.
  std::atomic<int> calls{0};

 private:
  static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // GWLP_USERDATA is still zero for messages that arrive before SetWindowLongPtrW, such as the
    // creation messages, so those fall through to DefWindowProcW.
    auto* self = reinterpret_cast<window_thread_t*>(::GetWindowLongPtrW(w, GWLP_USERDATA));
    if (self && m == self->answer_) {
      ++self->calls;
      // For example, wParam 0x1000 and lParam 50 give 0x1033, which is the result the relay test
      // expects back through the Agent.
      return static_cast<LRESULT>(wp + static_cast<WPARAM>(lp) + 1);
    }
    // DestroyWindow followed by PostQuitMessage makes GetMessageW return 0, and run() ends.
    if (m == WM_CLOSE) {
      ::DestroyWindow(w);
      ::PostQuitMessage(0);
      return 0;
    }
    return ::DefWindowProcW(w, m, wp, lp);
  }
  void run() {
    // RegisterClassW's result is not checked. A second window_thread_t finds the class already
    // registered with the same procedure and creates its window from it.
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QvChannelTestTarget";
    ::RegisterClassW(&wc);
    // HWND_MESSAGE makes a message-only window, which receives sent messages but is neither shown
    // nor enumerated.
    window_ = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // ready_ is set after GWLP_USERDATA, so the answer handler is live before the constructor
    // returns.
    ready_ = true;
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
  }
  UINT answer_;
  HWND window_ = nullptr;
  std::atomic<bool> ready_{false};
  std::thread thread_;
};

// The transfer entries of the log after the start entry.
std::vector<nlohmann::json> transfers(const dev_agent_t& agent, std::size_t at_least = 1) {
  return agent.wait_for("transfer", at_least);
}

TEST(ChannelWin32, StorageBlockArrivesByteExactBehindItsLengthWord) {
  dev_agent_t agent;
  ASSERT_TRUE(agent.started()) << agent.problem();
  auto channel = agent_channel::make_win32_channel();
  std::vector<std::uint8_t> block(100);
  // The factor 7 is odd, so the 100 bytes all differ from one another, and any shifted or lost
  // byte shows in the hex.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7 + 3);

  capture_t trace;
  EXPECT_TRUE(channel->send_block(block, as_handle(agent.window()), registered(L"WM_QV_AGENT_FFMEMBLOCK"), 5));

  const auto entries = transfers(agent);
  ASSERT_EQ(entries.size(), 1u);
  const auto& e = entries[0];
  EXPECT_EQ(e["kind"], 3);
  EXPECT_EQ(e["pid"], ::GetCurrentProcessId());
  EXPECT_EQ(e["target"], logged(agent.window()));
  EXPECT_EQ(e["message"], "WM_QV_AGENT_FFMEMBLOCK");
  EXPECT_EQ(e["code"], 5);
  // The size 104 is the block's 100 bytes plus the 4-byte length word in front of them. The Agent
  // reports the mapping's size, which reported_mapping_size derives from that.
  EXPECT_EQ(e["payload_size"], qvtest::reported_mapping_size(104));
  // The length word holds the block's own length, without counting itself.
  EXPECT_EQ(e["first_word"], 100);
  EXPECT_EQ(e["block"]["hex"], qvtest::hex_of(block));
  // An empty text counts every error line, so a successful send may trace no error at all.
  EXPECT_EQ(count_lines(trace, 'E', ""), 0u) << trace.dump();
}

TEST(ChannelWin32, ReplyWindowAnnouncementIsAnsweredWithTheVersionNoticeReadFromBlockToFF) {
  // The dev Agent is given the version it announces, so the decoded notice can be compared with
  // the same number.
  dev_agent_t agent({"--version", "0x4321"});
  ASSERT_TRUE(agent.started()) << agent.problem();
  auto channel = agent_channel::make_win32_channel();
  qvtest::reply_window_t reply;
  serialization::StorageNamed::InMemStorageSpace::CInMemStorage st;
  // The block carries the reply window's handle, which the Agent logs in decoded form as
  // replytowindow.
  ffactions::encode(ffactions::reply_window_t{as_handle(reply.get())}, st);
  ASSERT_TRUE(channel->send_block(qvtest::serialized(st), as_handle(agent.window()), registered(L"WM_QV_AGENT_FFMEMBLOCK"),
                                  ffactions::block_reply_window));

  const auto entries = transfers(agent);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["block"]["decoded"]["replytowindow"], logged(reply.get()));

  // The Agent first sends the reply window its notice. Only after that is the block read from the
  // Agent's side of the channel.
  ASSERT_EQ(reply.next_notice(), ffactions::notice_agent_version);
  const auto received = channel->read_block_from_agent();
  ASSERT_FALSE(received.empty());
  serialization::StorageNamed::InMemStorageSpace::CInMemStorage in;
  // read_block must report no error before the decoded notice is compared.
  ASSERT_EQ(ffactions::read_block(received.bytes(), in), serialization::StorageNamed::InMemStorageSpace::read_error::none);
  ffactions::version_notice_t notice;
  ffactions::decode(in, notice);
  EXPECT_EQ(notice.version, 0x4321);
}

TEST(ChannelWin32, TextTravelsInItsMappingAndTheNameInTheBuffer) {
  dev_agent_t agent;
  ASSERT_TRUE(agent.started()) << agent.problem();
  auto channel = agent_channel::make_win32_channel();
  const std::string text = "line one\r\nline two";
  const std::string name = "C:\\Users\\someone\\dontprompt.txt";
  EXPECT_TRUE(channel->send_text(text, as_handle(agent.window()), registered(L"WM_QV_AGENT_MANIFEST"), name));

  const auto entries = transfers(agent);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["kind"], 2);
  EXPECT_EQ(entries[0]["message"], "WM_QV_AGENT_MANIFEST");
  EXPECT_EQ(entries[0]["name"], name);
  EXPECT_EQ(entries[0]["text"], text);
  // The text travels with its terminating zero in a mapping of its own, hence text.size() + 1. The
  // name goes in the Agent's buffer.
  EXPECT_EQ(entries[0]["payload_size"], qvtest::reported_mapping_size(text.size() + 1));
}

TEST(ChannelWin32, RelayedMessageReturnsTheResultTheAgentWroteBack) {
  dev_agent_t agent;
  ASSERT_TRUE(agent.started()) << agent.problem();
  auto channel = agent_channel::make_win32_channel();
  const UINT message = registered(L"WM_QV_FBVIEW_FILLINREPLY");
  // The target answers on its own thread, because relay_message keeps the test's thread waiting
  // while the Agent delivers the message.
  window_thread_t target(message);

  const std::uint32_t result = channel->relay_message(as_handle(target.window()), message, 0x1000, 50);

  // This is the sum computed by window_thread_t::proc, returned through the Agent. The Agent's log
  // must show the same result.
  EXPECT_EQ(result, 0x1000u + 50 + 1);
  EXPECT_EQ(target.calls, 1);
  const auto entries = transfers(agent);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["kind"], 1);
  EXPECT_EQ(entries[0]["target"], logged(target.window()));
  EXPECT_EQ(entries[0]["message"], "WM_QV_FBVIEW_FILLINREPLY");
  EXPECT_EQ(entries[0]["wparam"], 0x1000);
  EXPECT_EQ(entries[0]["lparam"], 50);
  EXPECT_EQ(entries[0]["result"], 0x1000 + 50 + 1);
}

TEST(ChannelWin32, RefusedSendsCreateNoMappingAndReachNoAgent) {
  dev_agent_t agent;
  ASSERT_TRUE(agent.started()) << agent.problem();
  auto channel = agent_channel::make_win32_channel();
  const auto target = as_handle(agent.window());
  capture_t trace;

  // An empty text and an empty block are each refused with their own error line, before any
  // transfer reaches the Agent.
  EXPECT_FALSE(channel->send_text("", target, registered(L"WM_QV_AGENT_MANIFEST"), ""));
  EXPECT_EQ(count_lines(trace, 'E', "invalid data to send"), 1u) << trace.dump();
  EXPECT_FALSE(channel->send_block({}, target, registered(L"WM_QV_AGENT_FFMEMBLOCK"), 1));
  EXPECT_EQ(count_lines(trace, 'E', "invalid data to pass"), 1u) << trace.dump();

  // A name that leaves no room beside the 16-byte head in the Agent's 4096-byte buffer.
  const std::string name(4096 - 16, 'n');
  // A name too long for the buffer still makes send_text return true. It is reported as an error,
  // and no transfer of it reaches the Agent, as the single entry below shows.
  EXPECT_TRUE(channel->send_text("text", target, registered(L"WM_QV_AGENT_MANIFEST"), name));
  EXPECT_EQ(count_lines(trace, 'E', "does not fit into the Agent's buffer"), 1u) << trace.dump();

  // The largest name that fits goes through, and so proves that the refusals left nothing held.
  const std::string fitting(4096 - 16 - 1, 'f');
  EXPECT_TRUE(channel->send_text("text", target, registered(L"WM_QV_AGENT_MANIFEST"), fitting));
  const auto entries = transfers(agent);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["name"], fitting);
  EXPECT_EQ(count_lines(trace, 'E', "QVTEMPLATE"), 0u);
}

TEST(ChannelWin32, WithoutAnAgentTheFirstMissTracesAnErrorAndLaterOnesTheMarkerAndNothingBlocks) {
  // No Agent window may exist, because the test is about its absence.
  ASSERT_EQ(qvtest::find_agent_window_quietly(), nullptr) << "an Agent is running";
  // The once-only report state is cleared, so the first miss in this test is the one traced as an
  // error.
  agent_channel::win32::reset_missing_reports();
  auto channel = agent_channel::make_win32_channel();
  capture_t trace;
  const auto start = clock_type::now();

  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Every call returns its empty result at once instead of waiting for an Agent.
    EXPECT_EQ(channel->find_agent_window(), 0u);
    EXPECT_EQ(channel->relay_message(0x1234, registered(L"WM_QV_AGENT_SPAWN_DASHBOARD"), 1, 0), 0u);
    EXPECT_TRUE(channel->read_block_from_agent().empty());
  }

  // Nine calls finish within two seconds, so none of them waited on a bound.
  EXPECT_LT(seconds_since(start), 2.0);
  // The mapping's error line also contains this text, so a count of 2 means one window error and
  // one mapping error.
  EXPECT_EQ(count_lines(trace, 'E', "QVAgent not running"), 2u) << trace.dump();  // window, mapping
  EXPECT_EQ(count_lines(trace, 'E', "MMF: QVAgent not running"), 1u) << trace.dump();
  // After its first miss each lookup traces the marker line instead, so three window lookups give
  // one error and two marker lines.
  EXPECT_EQ(count_lines(trace, 'U', "'`I04`'QVAgent not running"), 2u) << trace.dump();
  // Three relays and three reads: one error, five marker lines.
  EXPECT_EQ(count_lines(trace, 'U', "'`I04`'MMF: QVAgent not running"), 5u) << trace.dump();
}

TEST(ChannelWin32, AnAgentThatDiesMidTransferEndsTheWaitWithAnErrorAndReleasesEverything) {
  dev_agent_t agent({"--fault", "exit-mid-transfer"});
  ASSERT_TRUE(agent.started()) << agent.problem();
  // Held here so that the mutex outlives the transfer and its state can be checked after it.
  unique_handle keep(::CreateMutexW(nullptr, FALSE, L"QVMAX_NIPC_MUTEX"));
  ASSERT_TRUE(keep);
  auto channel = agent_channel::make_win32_channel();
  capture_t trace;
  const std::vector<std::uint8_t> block(200, 0x5A);
  const auto start = clock_type::now();

  // send_block returns true although the Agent dies, because the Agent had logged the block first,
  // as the single entry below confirms.
  EXPECT_TRUE(channel->send_block(block, as_handle(agent.window()), registered(L"WM_QV_AGENT_FFMEMBLOCK"), 3));

  // The wait ends within five seconds of the send, and a single error line names the Agent's end.
  EXPECT_LT(seconds_since(start), 5.0);
  EXPECT_EQ(count_lines(trace, 'E', "QVAgent ended during the transfer"), 1u) << trace.dump();
  // The process handle confirms that the Agent really exited, so the error line is checked against
  // fact.
  EXPECT_EQ(::WaitForSingleObject(agent.process(), 5000), WAIT_OBJECT_0);
  EXPECT_EQ(agent.entries("transfer").size(), 1u);
  // The payload mapping is gone and the mutex is free for another thread.
  unique_handle payload(::OpenFileMappingW(FILE_MAP_READ, FALSE, L"BLOCK_TO_QV"));
  // Opening by name fails once every handle to the mapping is closed, which shows that the channel
  // closed its own.
  EXPECT_FALSE(payload);
  DWORD taken = WAIT_FAILED;
  // A mutex is owned per thread, so this other thread's zero-timeout wait succeeds only if the
  // channel released the mutex. An abandoned mutex would give WAIT_ABANDONED instead.
  std::thread other([&] {
    taken = ::WaitForSingleObject(keep.get(), 0);
    if (taken == WAIT_OBJECT_0) ::ReleaseMutex(keep.get());
  });
  other.join();
  EXPECT_EQ(taken, WAIT_OBJECT_0);
}

TEST(ChannelWin32, ASlowButLiveAgentIsWaitedFor) {
  dev_agent_t agent({"--ack-delay", "1500"});
  ASSERT_TRUE(agent.started()) << agent.problem();
  auto channel = agent_channel::make_win32_channel();
  const UINT message = registered(L"WM_QV_FBVIEW_CHECKLOGONREPLY");
  window_thread_t target(message);
  capture_t trace;
  const auto start = clock_type::now();

  // The target returns 1 + 2 + 1, and the relay passes that result back through the slow Agent.
  EXPECT_EQ(channel->relay_message(as_handle(target.window()), message, 1, 2), 4u);

  // At least 1.4 seconds shows that the relay waited out the 1500 ms delay instead of giving up,
  // and no error was traced meanwhile.
  EXPECT_GE(seconds_since(start), 1.4);
  EXPECT_EQ(count_lines(trace, 'E', ""), 0u) << trace.dump();
}

TEST(ChannelWin32, AnAbandonedMutexIsTakenOverAndTheTransferGoesOn) {
  dev_agent_t agent;
  ASSERT_TRUE(agent.started()) << agent.problem();
  // A thread that takes the mutex and ends without releasing it, as a browser that died would.
  unique_handle held;
  // CreateMutexW with TRUE makes the dying thread the owner. When that thread ends, the mutex
  // becomes abandoned, and the next wait on it returns WAIT_ABANDONED.
  std::thread dying([&] { held.reset(::CreateMutexW(nullptr, TRUE, L"QVMAX_NIPC_MUTEX")); });
  dying.join();
  ASSERT_TRUE(held);
  auto channel = agent_channel::make_win32_channel();
  capture_t trace;

  EXPECT_TRUE(channel->send_block(std::vector<std::uint8_t>(10, 1), as_handle(agent.window()),
                                  registered(L"WM_QV_AGENT_FFMEMBLOCK"), 3));

  // The takeover is traced once as an error but not as a failed wait, and the block still reaches
  // the Agent.
  EXPECT_EQ(count_lines(trace, 'E', "abandoned"), 1u) << trace.dump();
  EXPECT_EQ(count_lines(trace, 'E', "WaitForSingleObject on Mutex"), 0u) << trace.dump();
  EXPECT_EQ(transfers(agent).size(), 1u);
}

// --- Bounded waits -----------------------------------------------------------------------------

// Short waits, so that a test of a bound waits well under a second for it.
constexpr agent_channel::channel_waits_t kShortWaits{300, 800};

// Any process of the session can take the mutex and keep it: the transfer gives up after the
// bound, alone, with an error trace, and the Agent gets nothing.
TEST(ChannelWaits, AHeldMutexFailsTheTransferAfterTheBound) {
  dev_agent_t agent({"--fault", "hold-mutex"});
  ASSERT_TRUE(agent.started()) << agent.problem();
  // The explicit waits come first for the mutex and then for the acknowledgement, here 300 ms and
  // 800 ms, as the traced messages below show.
  auto channel = agent_channel::make_win32_channel(kShortWaits);
  capture_t trace;
  const auto start = clock_type::now();
  EXPECT_FALSE(channel->send_block(std::vector<std::uint8_t>(10, 1), as_handle(agent.window()),
                                   registered(L"WM_QV_AGENT_FFMEMBLOCK"), 3));
  // The lower bound of 0.25 instead of 0.3 leaves room for timer granularity, and 2.5 seconds caps
  // the wait from above.
  EXPECT_GE(seconds_since(start), 0.25);
  EXPECT_LT(seconds_since(start), 2.5);
  EXPECT_EQ(count_lines(trace, 'E', "channel mutex not free within 300 ms: transfer given up"), 1u) << trace.dump();
  // The transfer is given up before the block is handed over, so the Agent logs no transfer.
  EXPECT_TRUE(agent.entries("transfer").empty());
}

// A live Agent that takes a block and never acknowledges: the transfer gives up after the
// bound, and so does the next one; neither waits longer.
TEST(ChannelWaits, AnAgentThatNeverAcknowledgesIsGivenUpAfterTheBound) {
  dev_agent_t agent({"--fault", "no-ack"});
  ASSERT_TRUE(agent.started()) << agent.problem();
  auto channel = agent_channel::make_win32_channel(kShortWaits);
  capture_t trace;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto start = clock_type::now();
    // send_block still returns true after the acknowledgement times out: the block was delivered,
    // and only its acknowledgement is missing.
    EXPECT_TRUE(channel->send_block(std::vector<std::uint8_t>(10, 1), as_handle(agent.window()),
                                    registered(L"WM_QV_AGENT_FFMEMBLOCK"), 3));
    // Each pass lasts about its 800 ms bound, so the second transfer is neither shortened nor
    // lengthened by the first one's timeout.
    EXPECT_GE(seconds_since(start), 0.75);
    EXPECT_LT(seconds_since(start), 3.0);
  }
  // One error line per transfer shows that each of them ran into its own bound.
  EXPECT_EQ(count_lines(trace, 'E', "QVAgent did not acknowledge within 800 ms: transfer given up"), 2u)
      << trace.dump();
}

// The Agent acknowledges the first transfer after it gave up: that acknowledgement must not be
// taken for the second transfer, whose result the Agent has not written yet.
TEST(ChannelWaits, ALateAcknowledgementIsNotTakenForTheNextTransfer) {
  // The comment above says the first acknowledgement comes late and the next on time. Here that is
  // 1500 ms for the first block and 0 for the next.
  dev_agent_t agent({"--ack-delay", "1500,0"});
  ASSERT_TRUE(agent.started()) << agent.problem();
  // The acknowledgement bound of 500 ms is below the 1500 ms delay, so the first relay gives up
  // while the Agent is still holding the block.
  auto channel = agent_channel::make_win32_channel({300, 500});
  const UINT message = registered(L"WM_QV_FBVIEW_CHECKLOGONREPLY");
  window_thread_t target(message);
  capture_t trace;

  auto start = clock_type::now();
  // 0 is the relay's result when no acknowledgement arrives in time.
  EXPECT_EQ(channel->relay_message(as_handle(target.window()), message, 1, 2), 0u) << "given up, no result";
  EXPECT_LT(seconds_since(start), 1.2);
  // The Agent acknowledges the first block late, with nobody waiting.
  ASSERT_EQ(agent.wait_for("transfer", 1).size(), 1u);
  // 1600 ms passes the 1500 ms delay, so the late acknowledgement has been written before the
  // second relay starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));

  // The expected 10 + 20 + 1 is the second relay's own answer. Taking the first one's 1 + 2 + 1 =
  // 4 would fail here.
  EXPECT_EQ(channel->relay_message(as_handle(target.window()), message, 10, 20), 31u)
      << "the second transfer waited for its own acknowledgement";
  // The target answered both relays. The first answer arrived after its relay had given up.
  EXPECT_EQ(target.calls, 2);
  EXPECT_EQ(count_lines(trace, 'E', "QVAgent did not acknowledge"), 1u) << trace.dump();
}

// "BLOCK_TO_QV" made by someone else before the transfer: nothing is written into it and the
// transfer fails alone; once it is gone the next transfer goes through.
TEST(ChannelWaits, APayloadMappingThatExistsAlreadyIsNotWrittenInto) {
  dev_agent_t agent;
  ASSERT_TRUE(agent.started()) << agent.problem();
  auto channel = agent_channel::make_win32_channel(kShortWaits);
  // A one-byte mapping under the payload's name is created here, so the name already exists when
  // the channel goes to create it.
  unique_handle taken(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1, L"BLOCK_TO_QV"));
  ASSERT_TRUE(taken);
  // A read view allows the first byte to be checked after the refused send. A fresh
  // pagefile-backed mapping starts zeroed.
  platform::win32::unique_view view(::MapViewOfFile(taken.get(), FILE_MAP_READ, 0, 0, 0));
  ASSERT_TRUE(view);
  capture_t trace;
  EXPECT_FALSE(channel->send_block(std::vector<std::uint8_t>(100, 0x5A), as_handle(agent.window()),
                                   registered(L"WM_QV_AGENT_FFMEMBLOCK"), 3));
  EXPECT_EQ(count_lines(trace, 'E', "payload mapping BLOCK_TO_QV exists already: not written into"), 1u)
      << trace.dump();
  EXPECT_EQ(static_cast<const std::uint8_t*>(view.get())[0], 0) << "nothing was written into it";
  EXPECT_TRUE(agent.entries("transfer").empty());

  // Closing the view and then the handle drops the last reference, so the name is free for the
  // next send.
  view.reset();
  taken.reset();
  EXPECT_TRUE(channel->send_block(std::vector<std::uint8_t>(100, 0x5A), as_handle(agent.window()),
                                  registered(L"WM_QV_AGENT_FFMEMBLOCK"), 3));
  EXPECT_EQ(transfers(agent).size(), 1u);
}

// --- Which window is the Agent's ---------------------------------------------------------------

std::u16string folder_of_this_program() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  // Everything up to and including the last separator is kept, so the folder ends in a backslash
  // like the directories it is compared with. With no separator, npos + 1 wraps to 0 and the
  // folder is empty.
  folder.resize(folder.find_last_of(L"\\/") + 1);
  return platform::wide_to_utf16(folder);
}

TEST(AgentIdentity, AProcessIsTheAgentsOnlyFromBelowTheInstallationDirectory) {
  using agent_channel::win32::agent_check_t;
  using agent_channel::win32::check_agent_process;
  const DWORD self = ::GetCurrentProcessId();
  std::u16string image;
  // With no installation directory the process is accepted, and its image path is still reported.
  EXPECT_EQ(check_agent_process(self, std::nullopt, &image), agent_check_t::agent) << "no installation directory known";
  EXPECT_FALSE(image.empty());
  // The test program lies below its own folder, so it counts as the Agent.
  EXPECT_EQ(check_agent_process(self, folder_of_this_program()), agent_check_t::agent);
  // A directory the program does not lie below gives image_outside.
  EXPECT_EQ(check_agent_process(self, u"C:\\Program Files\\corvantis\\bin\\"), agent_check_t::image_outside);
  // A process id that names no process gives no_process.
  EXPECT_EQ(check_agent_process(0x7FFFFFF0, std::nullopt), agent_check_t::no_process);
}

// Where the registry names an installation directory, a window of the Agent's name run from
// elsewhere is not the Agent: it is traced once, no transfer signals it, and an Agent run from
// the installation directory is believed.
TEST(AgentIdentity, AWindowOfTheAgentsNameFromElsewhereIsRefused) {
  // An installation directory is named for this test. The first Agent runs from its usual place,
  // outside that directory; the second runs from install.program, inside it.
  qvtest::dev_installation_t install({QV_DEV_AGENT_PATH});
  {
    dev_agent_t outside;
    ASSERT_TRUE(outside.started()) << outside.problem();
    auto channel = agent_channel::make_win32_channel(kShortWaits);
    capture_t trace;
    EXPECT_EQ(channel->find_agent_window(), 0u);
    // Two lookups are made but the refusal is traced only once, as counted below.
    EXPECT_EQ(channel->find_agent_window(), 0u);
    // send_block to the refused window still returns true, yet the Agent logs nothing from it.
    EXPECT_TRUE(channel->send_block(std::vector<std::uint8_t>(10, 1), as_handle(outside.window()),
                                    registered(L"WM_QV_AGENT_FFMEMBLOCK"), 3));
    EXPECT_EQ(count_lines(trace, 'E', "QVAgent window refused: its image lies outside the installation directory"), 1u)
        << "traced once\n" << trace.dump();
    EXPECT_TRUE(outside.entries("transfer").empty()) << "no block signalled to it";
  }
  dev_agent_t inside({}, install.program("dev-agent.exe"));
  ASSERT_TRUE(inside.started()) << inside.problem();
  auto channel = agent_channel::make_win32_channel(kShortWaits);
  // A fresh channel finds the Agent that runs from the installation directory.
  EXPECT_EQ(channel->find_agent_window(), as_handle(inside.window()));
  EXPECT_TRUE(channel->send_block(std::vector<std::uint8_t>(10, 1), as_handle(inside.window()),
                                  registered(L"WM_QV_AGENT_FFMEMBLOCK"), 3));
  EXPECT_EQ(transfers(inside).size(), 1u);
}

// --- Security of the created objects ----------------------------------------------------------

std::vector<std::uint8_t> token_sid(TOKEN_INFORMATION_CLASS what) {
  unique_handle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
  DWORD needed = 0;
  ::GetTokenInformation(token.get(), what, nullptr, 0, &needed);
  std::vector<std::uint8_t> info(needed);
  if (!needed || !::GetTokenInformation(token.get(), what, info.data(), needed, &needed)) return {};
  // The SID points into info, so its bytes are copied out before info is released at return.
  PSID sid = what == TokenUser ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                               : reinterpret_cast<TOKEN_PRIMARY_GROUP*>(info.data())->PrimaryGroup;
  const auto* p = static_cast<const std::uint8_t*>(sid);
  return {p, p + ::GetLengthSid(sid)};
}

std::vector<std::uint8_t> well_known(WELL_KNOWN_SID_TYPE type) {
  std::vector<std::uint8_t> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!::CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
  // The buffer is trimmed to the length CreateWellKnownSid wrote, leaving only the SID's bytes.
  sid.resize(size);
  return sid;
}

void expect_owner_group_and_dacl(HANDLE object, agent_channel::win32::object_kind_t kind) {
  PSID owner = nullptr, group = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR raw = nullptr;
  // GetSecurityInfo allocates one descriptor, and owner, group and dacl all point into it. The
  // unique_local keeps it alive until the function returns.
  ASSERT_EQ(::GetSecurityInfo(object, SE_KERNEL_OBJECT,
                              OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, &group, &dacl, nullptr, &raw),
            static_cast<DWORD>(ERROR_SUCCESS));
  unique_local descriptor(raw);
  // The owner must be the process's user and the group its primary group.
  auto user = token_sid(TokenUser), primary = token_sid(TokenPrimaryGroup);
  ASSERT_FALSE(user.empty());
  EXPECT_TRUE(owner && ::EqualSid(owner, user.data()));
  EXPECT_TRUE(group && ::EqualSid(group, primary.data()));
  ASSERT_NE(dacl, nullptr);

  const bool mapping = kind == agent_channel::win32::object_kind_t::mapping;
  const struct {
    const char* what;
    WELL_KNOWN_SID_TYPE trustee;
    DWORD mask;
  } cases[] = {
      // The Agent only reads a payload: users get map read, not write.
      {.what = "Authenticated Users", .trustee = WinAuthenticatedUserSid, .mask = mapping ? 0x0004u : 0x120001u},
      {.what = "Users", .trustee = WinBuiltinUsersSid, .mask = mapping ? 0x0004u : 0x120001u},
      {.what = "Administrators", .trustee = WinBuiltinAdministratorsSid, .mask = mapping ? 0xF001Fu : 0x1F0001u},
      {.what = "Local System", .trustee = WinLocalSystemSid, .mask = mapping ? 0xF001Fu : 0x1F0001u},
  };
  // The DACL must hold exactly these four entries in this order, because the loop pairs entry i
  // with cases[i]. An extra or reordered entry fails.
  ASSERT_EQ(dacl->AceCount, std::size(cases));
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    SCOPED_TRACE(cases[i].what);
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, i, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    // Every entry must be an allow entry, and its mask must match exactly, with no extra rights.
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(allowed->Mask, cases[i].mask);
    auto sid = well_known(cases[i].trustee);
    // SidStart is where the SID is stored inline in the ACE, so its address is the SID itself.
    EXPECT_TRUE(::EqualSid(&allowed->SidStart, sid.data()));
  }
}

// The mandatory label: low integrity, no write up. Skips (with what was found) where the
// system does not keep labels on kernel objects.
void expect_low_integrity_label(HANDLE object) {
  PACL sacl = nullptr;
  PSECURITY_DESCRIPTOR raw = nullptr;
  // LABEL_SECURITY_INFORMATION fills the SACL argument only with the mandatory label entries.
  const DWORD error = ::GetSecurityInfo(object, SE_KERNEL_OBJECT, LABEL_SECURITY_INFORMATION, nullptr, nullptr,
                                        nullptr, &sacl, &raw);
  unique_local descriptor(raw);
  if (error != ERROR_SUCCESS || !sacl || sacl->AceCount == 0)
    GTEST_SKIP() << "the system keeps no mandatory label on the object (GetSecurityInfo " << error
                 << ", label entries " << (sacl ? sacl->AceCount : 0) << ")";
  // The label must be exactly one entry.
  ASSERT_EQ(sacl->AceCount, 1);
  void* ace = nullptr;
  ASSERT_TRUE(::GetAce(sacl, 0, &ace));
  auto* label = static_cast<SYSTEM_MANDATORY_LABEL_ACE*>(ace);
  EXPECT_EQ(label->Header.AceType, SYSTEM_MANDATORY_LABEL_ACE_TYPE);
  // The mask carries only NO_WRITE_UP, so lower-integrity processes are kept from writing but not
  // from reading.
  EXPECT_EQ(label->Mask, static_cast<DWORD>(SYSTEM_MANDATORY_LABEL_NO_WRITE_UP));
  auto low = well_known(WinLowLabelSid);
  EXPECT_TRUE(::EqualSid(&label->SidStart, low.data()));
}

TEST(ChannelSecurity, PayloadMappingCarriesOwnerGroupAndTheAccessTable) {
  capture_t trace;
  // A name of its own keeps this mapping apart from the channel's payload name. The 64 bytes
  // requested must be reported back as the size.
  auto payload = agent_channel::win32::create_payload_mapping(u"QVTEST_CHANNEL_SECURITY", 64);
  ASSERT_TRUE(payload) << trace.dump();
  EXPECT_EQ(payload->size, 64u);
  expect_owner_group_and_dacl(payload->mapping.get(), agent_channel::win32::object_kind_t::mapping);
}

TEST(ChannelSecurity, PayloadMappingCarriesTheLowIntegrityLabel) {
  capture_t trace;
  auto payload = agent_channel::win32::create_payload_mapping(u"QVTEST_CHANNEL_LABEL", 64);
  ASSERT_TRUE(payload) << trace.dump();
  EXPECT_EQ(count_lines(trace, 'E', ""), 0u) << "applying the label failed: " << trace.dump();
  expect_low_integrity_label(payload->mapping.get());
}

TEST(ChannelSecurity, ChannelMutexCarriesOwnerGroupAndTheAccessTable) {
  ASSERT_EQ(qvtest::find_agent_window_quietly(), nullptr) << "an Agent is running";
  capture_t trace;
  unique_handle mutex = agent_channel::win32::obtain_channel_mutex();
  ASSERT_TRUE(mutex) << trace.dump();
  expect_owner_group_and_dacl(mutex.get(), agent_channel::win32::object_kind_t::mutex);
}

TEST(ChannelSecurity, ChannelMutexCarriesTheLowIntegrityLabel) {
  capture_t trace;
  unique_handle mutex = agent_channel::win32::obtain_channel_mutex();
  ASSERT_TRUE(mutex) << trace.dump();
  EXPECT_EQ(count_lines(trace, 'E', ""), 0u) << "applying the label failed: " << trace.dump();
  expect_low_integrity_label(mutex.get());
}

// --- Two browser processes at once ------------------------------------------------------------

TEST(ChannelConcurrency, TwoClientsSendingAtOnceLoseNothingAndInterleaveNothing) {
  // Each client sends 300 blocks, and the sizes follow seq * 37 % 400, so many different mapping
  // sizes occur.
  constexpr int kPerClient = 300;
  dev_agent_t agent;
  ASSERT_TRUE(agent.started()) << agent.problem();
  DWORD pids[2] = {};
  unique_handle clients[2];
  for (int c = 0; c < 2; ++c) {
    // Each client is started with its index as CLIENT, so its blocks carry code 100 + index and
    // hold the index in byte 0.
    clients[c] = qvtest::start_program(qvtest::quoted(qvtest::windows_path(QV_CHANNEL_CLIENT_PATH)) + L" " +
                                           std::to_wstring(c) + L" " + std::to_wstring(kPerClient),
                                       &pids[c]);
    ASSERT_TRUE(clients[c]);
  }
  for (int c = 0; c < 2; ++c) {
    // Each client has 90 seconds to finish, and its exit code 0 means that every one of its sends
    // succeeded.
    ASSERT_EQ(::WaitForSingleObject(clients[c].get(), 90000), WAIT_OBJECT_0);
    DWORD code = 1;
    ::GetExitCodeProcess(clients[c].get(), &code);
    EXPECT_EQ(code, 0u) << "client " << c;
  }

  const auto entries = agent.wait_for("transfer", 2 * kPerClient);
  ASSERT_EQ(entries.size(), 2u * kPerClient);
  std::map<std::size_t, std::size_t> reported_sizes;
  for (int seq = 0; seq < kPerClient; ++seq) {
    // 4 is added for the length word. The size depends only on seq, not on the client, so client
    // 0's sizes cover both clients.
    const std::size_t size = qvtest::pattern_block(0, seq).size() + 4;
    // Sizes are cached, so reported_mapping_size runs once for each distinct size.
    if (!reported_sizes.count(size)) reported_sizes[size] = qvtest::reported_mapping_size(size);
  }
  int next[2] = {0, 0};
  bool alternated = false;
  int last_client = -1;
  // The entries come in the order the Agent logged them. Each client's blocks must appear in that
  // client's own sequence, and next[c] is the seq expected next from client c.
  for (const auto& e : entries) {
    // The code is 100 + client, as pattern_code sets it, so subtracting 100 recovers the client.
    const int c = e["code"].get<int>() - 100;
    ASSERT_TRUE(c == 0 || c == 1) << e.dump();
    EXPECT_EQ(e["pid"], pids[c]);
    const int seq = next[c]++;
    // A hex mismatch shows a block that was mixed with another, lost or out of order.
    ASSERT_EQ(e["block"]["hex"], qvtest::hex_of(qvtest::pattern_block(c, seq))) << "client " << c << " block " << seq;
    EXPECT_EQ(e["payload_size"], reported_sizes.at(qvtest::pattern_block(c, seq).size() + 4));
    // Any change of client between consecutive entries marks that the two clients' transfers
    // interleaved in time.
    if (last_client != -1 && last_client != c) alternated = true;
    last_client = c;
  }
  EXPECT_EQ(next[0], kPerClient);
  EXPECT_EQ(next[1], kPerClient);
  // Not a condition of correctness, but of the test: the two really ran at the same time.
  EXPECT_TRUE(alternated);
}

}  // namespace
