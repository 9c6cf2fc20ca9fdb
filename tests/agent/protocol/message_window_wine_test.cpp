// The message window under Wine: the class "QV_LocalAgentFF" and its message-only window,
// the browser window's properties, the announcement to the Agent, forwarded messages sent to
// the real window, and the guard of the class procedure.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent/protocol/protocol_fakes.h"
#include "agent/protocol/recording_comm.h"
#include "agent/protocol/window_system_win32.h"
#include "agent/storage/message_codec.h"
#include "include_extension/windows/test_windows.h"
#include "tracecore/guard.h"
#include "tracecore/test_sink.h"

namespace {

using qvtest::recording_comm_t;
using tracecore::testing::capture_t;

// The protocol API passes windows around as integers, so these two casts convert between an HWND
// and that integer form in both directions.
std::uintptr_t handle_of(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }
HWND window_of(std::uintptr_t handle) { return reinterpret_cast<HWND>(handle); }

// Every test gets fresh instances of all of these: a browser window, an Agent window, fake channel
// and feedback objects, and a Win32 window system. Members are initialized in declaration order,
// and comm takes references to channel, windows and feedback. It must therefore stay declared
// after all three.
class MessageWindow : public ::testing::Test {
 protected:
  std::uintptr_t target() const { return handle_of(browser.top.get()); }
  // The browser's top-level window carries this property once the message window is created. The
  // tests expect its value to be the pointer-sized 1, not a real window.
  HWND hook_loaded() const { return static_cast<HWND>(::GetPropW(browser.top.get(), L"QVMAX_HkLoaded")); }
  // Reads the top-level window's property that points at the message window. It is nullptr before
  // creation, after destruction, and after a failed creation.
  HWND client() const { return static_cast<HWND>(::GetPropW(browser.top.get(), L"QVMAX_FFClient")); }
  // RegisterWindowMessageW returns the same number for the same name every time, so a test can
  // compute the exact message number that the code under test sent or posted.
  UINT registered(const wchar_t* name) const { return ::RegisterWindowMessageW(name); }

  qvtest::browser_window_t browser;
  qvtest::unique_window agent = qvtest::make_agent_window();
  std::shared_ptr<qvtest::fake_channel_t> channel = std::make_shared<qvtest::fake_channel_t>();
  std::shared_ptr<qvtest::fake_feedback_t> feedback = std::make_shared<qvtest::fake_feedback_t>();
  std::shared_ptr<ffagent_window::window_system_t> windows = ffagent_window::make_win32_window_system();
  recording_comm_t comm{*channel, *windows, *feedback};
};

TEST_F(MessageWindow, CreationMarksTheBrowserWindowAndAnnouncesIt) {
  ASSERT_TRUE(agent);
  capture_t trace;
  // The first argument is the browser window to mark, and the second is the Agent window that
  // receives the announcement.
  ASSERT_TRUE(comm.protocol.create_window(target(), handle_of(agent.get())));
  HWND window = window_of(comm.protocol.message_window());
  ASSERT_TRUE(::IsWindow(window));

  // A message-only window of the class, with its object under "QVMAX_This".
  EXPECT_EQ(::FindWindowExW(HWND_MESSAGE, nullptr, L"QV_LocalAgentFF", nullptr), window);
  EXPECT_EQ(::GetPropW(window, L"QVMAX_This"), static_cast<void*>(&comm.protocol));
  // The marker is the integer 1 stored as a handle, which is why the expected value is a cast
  // rather than a window.
  EXPECT_EQ(hook_loaded(), reinterpret_cast<HWND>(1));
  EXPECT_EQ(client(), window);

  // Creation sends exactly one memory block, with code 6, to the Agent window under the registered
  // memblock message.
  ASSERT_EQ(channel->blocks.size(), 1u);
  EXPECT_EQ(channel->blocks[0].target, handle_of(agent.get()));
  EXPECT_EQ(channel->blocks[0].message, registered(L"WM_QV_AGENT_FFMEMBLOCK"));
  EXPECT_EQ(channel->blocks[0].code, 6u);
  // The expected bytes come from encoding reply_window_t for the browser window with the same
  // codec, so the test compares encodings rather than hard-coded bytes.
  serialization::StorageNamed::InMemStorageSpace::CInMemStorage expected;
  ffactions::encode(ffactions::reply_window_t{target()}, expected);
  EXPECT_EQ(channel->blocks[0].bytes, qvtest::block_of(expected));
  EXPECT_TRUE(trace.contains_matching("^'`I02`'WM_CREATE, this=")) << trace.dump();
  EXPECT_TRUE(trace.contains_matching("^'`I02`'window created. all done.$")) << trace.dump();

  // A fresh capture, so only trace lines written during destruction can satisfy the checks below.
  capture_t later;
  comm.protocol.destroy_window();
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(hook_loaded(), nullptr);
  EXPECT_EQ(client(), nullptr);
  EXPECT_EQ(comm.protocol.message_window(), 0u);
  // The first feedback call must start with "create", then the browser handle in hex, then "
  // message window ". rfind with position 0 can only match at the start, so the comparison to 0 is
  // a prefix test.
  EXPECT_EQ(feedback->steps(), (std::vector<std::string>{"create", "destroy"}));
  EXPECT_EQ(feedback->calls.front().rfind("create " + qvtest::recording_display_t::hex(target()) + " message window ", 0), 0u)
      << feedback->calls.front();
  EXPECT_TRUE(later.contains_matching("^'`I02`'WM_DESTROY, this=")) << later.dump();
  EXPECT_TRUE(later.contains_matching("^'`I02`'destroyed$")) << later.dump();
}

TEST_F(MessageWindow, WithoutTheAgentWindowNothingIsCreated) {
  // With the Agent window gone and a zero handle passed, creation fails before any window,
  // property or block exists.
  agent.reset();
  capture_t trace;
  EXPECT_FALSE(comm.protocol.create_window(target(), 0));
  EXPECT_TRUE(trace.contains("0x8000FFFF exception")) << trace.dump();
  EXPECT_EQ(::FindWindowExW(HWND_MESSAGE, nullptr, L"QV_LocalAgentFF", nullptr), nullptr);
  EXPECT_EQ(client(), nullptr);
  EXPECT_TRUE(channel->blocks.empty());
}

TEST_F(MessageWindow, AFailingFeedbackDisplayLeavesALiveWindowWithoutMarks) {
  // Making the feedback display throw shows the order of the creation steps. The window already
  // exists when the exception happens and stays alive, while the browser properties and the
  // announcement come later and never happen.
  feedback->create_throws = true;
  capture_t trace;
  EXPECT_FALSE(comm.protocol.create_window(target(), handle_of(agent.get())));
  EXPECT_TRUE(trace.contains("exception")) << trace.dump();
  EXPECT_TRUE(comm.protocol.window_alive());
  EXPECT_EQ(hook_loaded(), nullptr);
  EXPECT_EQ(client(), nullptr);
  EXPECT_TRUE(channel->blocks.empty());
}

TEST_F(MessageWindow, ForwardedMessagesArriveWithARecordOrInTheProperties) {
  ASSERT_TRUE(comm.protocol.create_window(target(), handle_of(agent.get())));
  HWND window = window_of(comm.protocol.message_window());
  const UINT hook = registered(L"WM_QV_HOOK_FFWM");
  const UINT action = registered(L"WM_QV_ACTIONREQUEST_FRHOOK");
  qvtest::unique_window requester = qvtest::make_window(L"RequesterClass", WS_OVERLAPPED);

  // The record's fields are 32-bit, so both handles are narrowed. Its last word, 1, is the value
  // the hook would pass as lParam.
  ffagent_window::forwarded_message_t record{std::uint32_t(target()), action,
                                             std::uint32_t(handle_of(requester.get())), 1};
  // First way: lParam points at a forwarded_message_t record. This one ends in slot 0 with state
  // 49 and profile -1.
  EXPECT_EQ(::SendMessageW(window, hook, 0, reinterpret_cast<LPARAM>(&record)), 0);

  // The hook's other way: no record, the four words on the message window.
  const std::uintptr_t words[] = {target(), action, handle_of(requester.get()), 2};
  const wchar_t* names[] = {L"QVMAX_cw_hWnd", L"QVMAX_cw_uMsg", L"QVMAX_cw_wParam", L"QVMAX_cw_lParam"};
  // Second way: lParam is 0, and the handler reads the four words from these properties instead.
  // The last word here is 2, and it ends in slot 5 with state 0.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(::SetPropW(window, names[i], reinterpret_cast<HANDLE>(words[i])));
  EXPECT_EQ(::SendMessageW(window, hook, 0, 0), 0);
  // The properties are removed so that no later hook message in this test falls back to them.
  for (const wchar_t* name : names) ::RemovePropW(window, name);

  const std::string browser = qvtest::hex(target()), reply = qvtest::hex(handle_of(requester.get()));
  EXPECT_EQ(comm.table.slots, (std::vector<std::string>{
                            "slot 0 browser=" + browser + " reply=" + reply + " state=49 profile=-1",
                            "slot 5 browser=" + browser + " reply=" + reply + " state=0"}));
}

// A reply window of this process (here: the test's) is answered by a message posted to it,
// never relayed through the Agent, which would send to a thread that waits for the Agent.
TEST_F(MessageWindow, RepliesToAWindowOfThisProcessArePostedAndDeadReplyWindowsSkipped) {
  // The requester window belongs to this thread, so a posted reply lands in this thread's queue
  // and PeekMessageW can take it out directly.
  ASSERT_TRUE(comm.protocol.create_window(target(), handle_of(agent.get())));
  qvtest::unique_window requester = qvtest::make_window(L"RequesterClass", WS_OVERLAPPED);
  ffactions::check_request_t check{handle_of(browser.view), handle_of(requester.get()), 0};
  comm.sender.reply_checklogon(check, 62);
  // No relay went through the Agent channel, which shows the reply went straight to the window.
  EXPECT_TRUE(channel->relays.empty());
  MSG msg{};
  ASSERT_TRUE(::PeekMessageW(&msg, requester.get(), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, registered(L"WM_QV_FBVIEW_CHECKLOGONREPLY"));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(target()));  // the content's top-level ancestor
  EXPECT_EQ(msg.lParam, 62);

  ffactions::fillin_request_t fillin{handle_of(browser.view), handle_of(requester.get()), 49, -1};
  // Destroying the requester before replying shows the dead-window case: nothing is relayed, and
  // the request is reset to its default value.
  requester.reset();
  comm.sender.reply_fillin(fillin, 50);
  EXPECT_TRUE(channel->relays.empty());
  EXPECT_EQ(fillin, ffactions::fillin_request_t{});
}

TEST_F(MessageWindow, WhatASlotThrowsIsCaughtByTheClassProcedure) {
  ASSERT_TRUE(comm.protocol.create_window(target(), handle_of(agent.get())));
  HWND window = window_of(comm.protocol.message_window());
  const UINT hook = registered(L"WM_QV_HOOK_FFWM");
  // The reply window is 0 and the last word is 3. This record reaches a slot, and that slot calls
  // inside_slot.
  ffagent_window::forwarded_message_t starttraining{std::uint32_t(target()), registered(L"WM_QV_ACTIONREQUEST_FRHOOK"),
                                                    0, 3};
  struct case_t {
    const char* what;
    std::function<void()> thrower;
    const char* line;
  };
  // One case per kind of thrown value: a std::exception, a tracecore::com_error, and a plain int.
  // Each expected line has its own status and numbered tag, and only the standard exception adds
  // its message text.
  const case_t cases[] = {
      {.what = "standard exception", .thrower = [] { throw std::runtime_error("boom"); },
       .line = "0x80004005 --1-- ff::wndproc: boom"},
      {.what = "status", .thrower = [] { throw tracecore::com_error(0x80070057u); },
       .line = "0x80070057 --2-- ff::wndproc"},
      {.what = "anything else", .thrower = [] { throw 7; }, .line = "0x80004005 --3-- ff::wndproc"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    // The slot calls this function, so the exception starts inside the slot and has to reach the
    // class procedure to be caught.
    comm.table.inside_slot = c.thrower;
    capture_t trace;
    EXPECT_EQ(::SendMessageW(window, hook, 0, reinterpret_cast<LPARAM>(&starttraining)), 0);
    EXPECT_TRUE(trace.contains(c.line)) << trace.dump();
  }
  // Cleared so that nothing else sent to the window throws. The window must still exist after all
  // three exceptions.
  comm.table.inside_slot = nullptr;
  EXPECT_TRUE(::IsWindow(window));
}

// Dispatches this thread's messages for at least ms milliseconds. MsgWaitForMultipleObjects sleeps
// up to 10 ms until input arrives, so the loop does not spin. The unsigned subtraction still works
// when GetTickCount wraps.
void pump_for(DWORD ms) {
  const DWORD start = ::GetTickCount();
  do {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  } while (::GetTickCount() - start < ms);
}

// WM_DESTROY that does not come from the component's own destruction (posted, or sent, by
// anyone) detaches nothing: the window keeps its object and goes on working.
TEST_F(MessageWindow, AForeignDestroyDetachesNothing) {
  ASSERT_TRUE(comm.protocol.create_window(target(), handle_of(agent.get())));
  HWND window = window_of(comm.protocol.message_window());
  capture_t trace;
  // The posted WM_DESTROY needs the pump to run. The sent one below runs at once, and both are
  // counted as refusals.
  ASSERT_TRUE(::PostMessageW(window, WM_DESTROY, 0, 0));
  pump_for(100);
  EXPECT_EQ(::SendMessageW(window, WM_DESTROY, 0, 0), 0);
  EXPECT_EQ(trace.count("WM_DESTROY refused: not the component's own destruction"), 2u) << trace.dump();
  EXPECT_EQ(::GetPropW(window, L"QVMAX_This"), static_cast<void*>(&comm.protocol));
  EXPECT_EQ(comm.protocol.message_window(), handle_of(window));
  // A record with lParam 3, sent after both refusals, still reaches slot 6. This shows the
  // window's object is still attached and working.
  ffagent_window::forwarded_message_t fillin{std::uint32_t(target()), registered(L"WM_QV_ACTIONREQUEST_FRHOOK"), 0, 3};
  EXPECT_EQ(::SendMessageW(window, registered(L"WM_QV_HOOK_FFWM"), 0, reinterpret_cast<LPARAM>(&fillin)), 0);
  EXPECT_EQ(comm.table.slots, std::vector<std::string>{"slot 6"});

  // Its own destruction still goes through.
  comm.protocol.destroy_window();
  EXPECT_FALSE(::IsWindow(window));
}

// A WM_CREATE sent to the live window with a creation record of the sender's choosing replaces
// nothing.
TEST_F(MessageWindow, AForeignCreateReplacesNothing) {
  ASSERT_TRUE(comm.protocol.create_window(target(), handle_of(agent.get())));
  HWND window = window_of(comm.protocol.message_window());
  // The forged creation record points at an unrelated int. The window's "QVMAX_This" property must
  // still name the protocol object afterwards.
  int other = 0;
  CREATESTRUCTW forged{};
  forged.lpCreateParams = &other;
  capture_t trace;
  ::SendMessageW(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&forged));
  EXPECT_TRUE(trace.contains("WM_CREATE refused: not the component's own creation")) << trace.dump();
  EXPECT_EQ(::GetPropW(window, L"QVMAX_This"), static_cast<void*>(&comm.protocol));
}

// "WM_QV_HOOK_FFWM" with a pointer that is not the hook's: sent from another thread, or posted
// (even from this one), it is never read, which at 0x10 would end the process.
TEST_F(MessageWindow, ARecordPointerFromAnotherThreadOrPostedIsNeverRead) {
  ASSERT_TRUE(comm.protocol.create_window(target(), handle_of(agent.get())));
  HWND window = window_of(comm.protocol.message_window());
  const UINT hook = registered(L"WM_QV_HOOK_FFWM");
  capture_t trace;
  std::atomic<bool> sent{false};
  // A message sent from another thread is delivered only while this thread retrieves messages, so
  // the main loop pumps until the flag is set. The timeout stops the other thread from waiting
  // forever.
  std::thread other([&] {
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(window, hook, 0, 0x10, SMTO_NORMAL, 5000, &result);
    sent = true;
  });
  while (!sent) pump_for(10);
  other.join();
  // A post of the same pointer from this thread. The trace must show two refusals, one marked as
  // posted, and no slot may run.
  ASSERT_TRUE(::PostMessageW(window, hook, 0, 0x10));
  pump_for(100);
  EXPECT_TRUE(comm.table.slots.empty());
  EXPECT_EQ(trace.count("record from another thread or process refused"), 2u) << trace.dump();
  EXPECT_TRUE(trace.contains("refused (posted)")) << trace.dump();
}

TEST(RegisteredMessages, AreTheSystemsNumbersForTheNames) {
  std::shared_ptr<ffagent_window::window_system_t> windows = ffagent_window::make_win32_window_system();
  // The message numbers are looked up from the window system rather than registered by each test.
  const ffagent_window::registered_messages_t& m = windows->messages();
  // A second window system hands back the same object at the same address.
  EXPECT_EQ(&m, &ffagent_window::make_win32_window_system()->messages());  // registered once per process
  const std::uint32_t numbers[] = {m.agent_request, m.action_request, m.hook_ffwm,        m.menu_command,
                                   m.menu_request,  m.ffmemblock,     m.agent_manifest,   m.spawn_flm,
                                   m.spawn_dashboard, m.spawn_help,   m.has_fingers,      m.fillin_reply,
                                   m.checklogon_reply, m.gavatar_activation};
  // numbers and kRegisteredMessageNames are paired by index, so the field order above must match
  // the order of the names. Registered messages always lie in the range from 0xC000 to 0xFFFF.
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(numbers[i], ::RegisterWindowMessageW(ffagent_window::kRegisteredMessageNames[i]));
    EXPECT_GE(numbers[i], 0xC000u);
  }
}

}  // namespace
