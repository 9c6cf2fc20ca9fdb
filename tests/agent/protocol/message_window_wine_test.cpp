// The message window under Wine: the class "QV_LocalAgentFF" and its message-only window,
// the browser window's properties, the announcement to the Agent, forwarded messages sent to
// the real window, and the guard of the class procedure.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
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

std::uintptr_t handle_of(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }
HWND window_of(std::uintptr_t handle) { return reinterpret_cast<HWND>(handle); }

class MessageWindow : public ::testing::Test {
 protected:
  std::uintptr_t target() const { return handle_of(browser.top.get()); }
  HWND hook_loaded() const { return static_cast<HWND>(::GetPropW(browser.top.get(), L"QVMAX_HkLoaded")); }
  HWND client() const { return static_cast<HWND>(::GetPropW(browser.top.get(), L"QVMAX_FFClient")); }
  UINT registered(const wchar_t* name) const { return ::RegisterWindowMessageW(name); }

  qvtest::browser_window_t browser;
  qvtest::unique_window agent = qvtest::make_agent_window();
  std::shared_ptr<qvtest::fake_channel_t> channel = std::make_shared<qvtest::fake_channel_t>();
  std::shared_ptr<qvtest::fake_feedback_t> feedback = std::make_shared<qvtest::fake_feedback_t>();
  std::shared_ptr<ffagent_window::window_system_t> windows = ffagent_window::make_win32_window_system();
  recording_comm_t comm{recording_comm_t::links_t{channel, windows, feedback, nullptr}};
};

TEST_F(MessageWindow, CreationMarksTheBrowserWindowAndAnnouncesIt) {
  ASSERT_TRUE(agent);
  capture_t trace;
  ASSERT_TRUE(comm.create_window(target(), handle_of(agent.get())));
  HWND window = window_of(comm.message_window());
  ASSERT_TRUE(::IsWindow(window));

  // A message-only window of the class, with its object under "QVMAX_This".
  EXPECT_EQ(::FindWindowExW(HWND_MESSAGE, nullptr, L"QV_LocalAgentFF", nullptr), window);
  EXPECT_EQ(::GetPropW(window, L"QVMAX_This"), static_cast<void*>(&comm));
  EXPECT_EQ(hook_loaded(), reinterpret_cast<HWND>(1));
  EXPECT_EQ(client(), window);

  ASSERT_EQ(channel->blocks.size(), 1u);
  EXPECT_EQ(channel->blocks[0].target, handle_of(agent.get()));
  EXPECT_EQ(channel->blocks[0].message, registered(L"WM_QV_AGENT_FFMEMBLOCK"));
  EXPECT_EQ(channel->blocks[0].code, 6u);
  serialization::StorageNamed::InMemStorageSpace::CInMemStorage expected;
  ffactions::encode(ffactions::reply_window_t{target()}, expected);
  EXPECT_EQ(channel->blocks[0].bytes, qvtest::block_of(expected));
  EXPECT_TRUE(trace.contains_matching("^'`I02`'WM_CREATE, this=")) << trace.dump();
  EXPECT_TRUE(trace.contains_matching("^'`I02`'window created. all done.$")) << trace.dump();

  capture_t later;
  comm.destroy_window();
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(hook_loaded(), nullptr);
  EXPECT_EQ(client(), nullptr);
  EXPECT_EQ(comm.message_window(), 0u);
  EXPECT_EQ(feedback->calls, (std::vector<std::string>{"create " + std::to_string(target()), "destroy"}));
  EXPECT_TRUE(later.contains_matching("^'`I02`'WM_DESTROY, this=")) << later.dump();
  EXPECT_TRUE(later.contains_matching("^'`I02`'destroyed$")) << later.dump();
}

TEST_F(MessageWindow, WithoutTheAgentWindowNothingIsCreated) {
  agent.reset();
  capture_t trace;
  EXPECT_FALSE(comm.create_window(target(), 0));
  EXPECT_TRUE(trace.contains("0x8000FFFF exception")) << trace.dump();
  EXPECT_EQ(::FindWindowExW(HWND_MESSAGE, nullptr, L"QV_LocalAgentFF", nullptr), nullptr);
  EXPECT_EQ(client(), nullptr);
  EXPECT_TRUE(channel->blocks.empty());
}

TEST_F(MessageWindow, AFailingFeedbackDisplayLeavesALiveWindowWithoutMarks) {
  feedback->create_throws = true;
  capture_t trace;
  EXPECT_FALSE(comm.create_window(target(), handle_of(agent.get())));
  EXPECT_TRUE(trace.contains("exception")) << trace.dump();
  EXPECT_TRUE(comm.window_alive());
  EXPECT_EQ(hook_loaded(), nullptr);
  EXPECT_EQ(client(), nullptr);
  EXPECT_TRUE(channel->blocks.empty());
}

TEST_F(MessageWindow, ForwardedMessagesArriveWithARecordOrInTheProperties) {
  ASSERT_TRUE(comm.create_window(target(), handle_of(agent.get())));
  HWND window = window_of(comm.message_window());
  const UINT hook = registered(L"WM_QV_HOOK_FFWM");
  const UINT action = registered(L"WM_QV_ACTIONREQUEST_FRHOOK");
  qvtest::unique_window requester = qvtest::make_window(L"RequesterClass", WS_OVERLAPPED);

  ffagent_window::forwarded_message_t record{std::uint32_t(target()), action,
                                             std::uint32_t(handle_of(requester.get())), 1};
  EXPECT_EQ(::SendMessageW(window, hook, 0, reinterpret_cast<LPARAM>(&record)), 0);

  // The hook's other way: no record, the four words on the message window.
  const std::uintptr_t words[] = {target(), action, handle_of(requester.get()), 2};
  const wchar_t* names[] = {L"QVMAX_cw_hWnd", L"QVMAX_cw_uMsg", L"QVMAX_cw_wParam", L"QVMAX_cw_lParam"};
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(::SetPropW(window, names[i], reinterpret_cast<HANDLE>(words[i])));
  EXPECT_EQ(::SendMessageW(window, hook, 0, 0), 0);
  for (const wchar_t* name : names) ::RemovePropW(window, name);

  const std::string browser = qvtest::hex(target()), reply = qvtest::hex(handle_of(requester.get()));
  EXPECT_EQ(comm.slots, (std::vector<std::string>{
                            "slot 0 browser=" + browser + " reply=" + reply + " state=49 profile=-1",
                            "slot 5 browser=" + browser + " reply=" + reply + " state=0"}));
}

TEST_F(MessageWindow, RepliesNameTheTopLevelWindowAndSkipDeadReplyWindows) {
  ASSERT_TRUE(comm.create_window(target(), handle_of(agent.get())));
  qvtest::unique_window requester = qvtest::make_window(L"RequesterClass", WS_OVERLAPPED);
  ffactions::check_request_t check{handle_of(browser.view), handle_of(requester.get()), 0};
  comm.reply_checklogon(check, 62);
  ASSERT_EQ(channel->relays.size(), 1u);
  EXPECT_EQ(channel->relays[0].message, registered(L"WM_QV_FBVIEW_CHECKLOGONREPLY"));
  EXPECT_EQ(channel->relays[0].wparam, std::uint32_t(target()));  // the content's top-level ancestor

  ffactions::fillin_request_t fillin{handle_of(browser.view), handle_of(requester.get()), 49, -1};
  requester.reset();
  comm.reply_fillin(fillin, 50);
  EXPECT_EQ(channel->relays.size(), 1u);
  EXPECT_EQ(fillin, ffactions::fillin_request_t{});
}

TEST_F(MessageWindow, WhatASlotThrowsIsCaughtByTheClassProcedure) {
  ASSERT_TRUE(comm.create_window(target(), handle_of(agent.get())));
  HWND window = window_of(comm.message_window());
  const UINT command = registered(L"QV_FBICONMENU_COMMAND");
  struct case_t {
    const char* what;
    std::function<void()> thrower;
    const char* line;
  };
  const case_t cases[] = {
      {.what = "standard exception", .thrower = [] { throw std::runtime_error("boom"); },
       .line = "0x80004005 --1-- ff::wndproc: boom"},
      {.what = "status", .thrower = [] { throw tracecore::com_error(0x80070057u); },
       .line = "0x80070057 --2-- ff::wndproc"},
      {.what = "anything else", .thrower = [] { throw 7; }, .line = "0x80004005 --3-- ff::wndproc"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    comm.inside_slot = c.thrower;
    capture_t trace;
    EXPECT_EQ(::SendMessageW(window, command, 0, 29001), 0);
    EXPECT_TRUE(trace.contains(c.line)) << trace.dump();
  }
  comm.inside_slot = nullptr;
  EXPECT_TRUE(::IsWindow(window));
}

TEST(RegisteredMessages, AreTheSystemsNumbersForTheNames) {
  std::shared_ptr<ffagent_window::window_system_t> windows = ffagent_window::make_win32_window_system();
  const ffagent_window::registered_messages_t& m = windows->messages();
  EXPECT_EQ(&m, &ffagent_window::make_win32_window_system()->messages());  // registered once per process
  const std::uint32_t numbers[] = {m.agent_request, m.action_request, m.hook_ffwm,        m.menu_command,
                                   m.menu_request,  m.ffmemblock,     m.agent_manifest,   m.spawn_flm,
                                   m.spawn_dashboard, m.spawn_help,   m.has_fingers,      m.fillin_reply,
                                   m.checklogon_reply, m.gavatar_activation};
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(numbers[i], ::RegisterWindowMessageW(ffagent_window::kRegisteredMessageNames[i]));
    EXPECT_GE(numbers[i], 0xC000u);
  }
}

}  // namespace
