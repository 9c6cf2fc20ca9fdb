// CExtensionImpl with the real message window, as the component assembles it: Initialize with
// the Agent's window present creates the window, marks the browser window and announces it;
// Uninitialize takes it all down; without the Agent nothing is created.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "agent/protocol/protocol_fakes.h"
#include "agent/protocol/window_system_win32.h"
#include "include_extension/ExtensionImpl.h"
#include "include_extension/window_fakes.h"
#include "include_extension/windows/test_windows.h"
#include "tracecore/test_sink.h"

namespace {

// Turns a window handle into the integer form in which the fake channel records block targets.
std::uintptr_t handle_of(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

class ExtensionAgentLink : public ::testing::Test {
 protected:
  // The component runs on the real Win32 window system, while its channel and other collaborators
  // come from window_fakes_t. The member browser has already created a real top-level browser
  // window by the time SetUp runs.
  void SetUp() override {
    ext = new CExtensionImpl(fakes.seams(ffagent_window::make_win32_window_system()));
  }
  // Initialize marks the browser's top window with two properties: QVMAX_FFClient holds the
  // message window, and QVMAX_HkLoaded holds 1. These helpers read them back.
  HWND client() const { return static_cast<HWND>(::GetPropW(browser.top.get(), L"QVMAX_FFClient")); }
  HANDLE hook_loaded() const { return ::GetPropW(browser.top.get(), L"QVMAX_HkLoaded"); }

  qvtest::browser_window_t browser;
  qvtest::window_fakes_t fakes;
  // Shares the fakes' channel so that tests can read the blocks the component sent.
  std::shared_ptr<qvtest::fake_channel_t> channel = fakes.channel;
  // Declared last, so it is released before the fakes and the browser window it was built over are
  // destroyed.
  nsCOMPtr<CExtensionImpl> ext;
};

TEST_F(ExtensionAgentLink, InitializeCreatesTheMessageWindowAndUninitializeRemovesIt) {
  // Creates a window that the component recognises as the Agent's; it is destroyed when the test
  // ends.
  qvtest::unique_window agent = qvtest::make_agent_window();
  ASSERT_TRUE(agent);
  tracecore::testing::capture_t trace;
  EXPECT_EQ(ext->Initialize(0), NS_OK);
  EXPECT_TRUE(ext->agent_present());
  HWND window = client();
  ASSERT_NE(window, nullptr);
  wchar_t cls[64] = L"";
  ::GetClassNameW(window, cls, 64);
  EXPECT_STREQ(cls, L"QV_LocalAgentFF");
  EXPECT_EQ(hook_loaded(), reinterpret_cast<HANDLE>(1));
  // Exactly one block, with code 6, went to the Agent's window: the announcement of the new
  // message window.
  ASSERT_EQ(channel->blocks.size(), 1u);
  EXPECT_EQ(channel->blocks[0].code, 6u);
  EXPECT_EQ(channel->blocks[0].target, handle_of(agent.get()));

  // A second Initialize finds the window alive and makes no other.
  EXPECT_EQ(ext->Initialize(0), NS_OK);
  EXPECT_EQ(client(), window);
  EXPECT_EQ(channel->blocks.size(), 1u);

  // The Agent's version notice reaches the handlers of this component.
  channel->block_to_ff = qvtest::block_of_record(ffactions::version_notice_t{0x4000});
  // Builds a forwarded record addressed to the browser's top window that carries the Agent request
  // message. Sending it through WM_QV_HOOK_FFWM makes the component read the version notice queued
  // in block_to_ff.
  ffagent_window::forwarded_message_t record{std::uint32_t(handle_of(browser.top.get())),
                                             ::RegisterWindowMessageW(L"WM_QV_AGENT_REQUEST"), 2, 0};
  ::SendMessageW(window, ::RegisterWindowMessageW(L"WM_QV_HOOK_FFWM"), 0, reinterpret_cast<LPARAM>(&record));
  // The version in the notice does not match the component's own, so the Agent is treated as
  // absent, and the trace shows both numbers.
  EXPECT_FALSE(ext->agent_present());
  EXPECT_TRUE(trace.contains("Invalid version. current version = 4300, agent version = 4000")) << trace.dump();

  EXPECT_EQ(ext->Uninitialize(0), NS_OK);
  // Uninitialize destroys the message window and removes both properties from the browser window.
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(client(), nullptr);
  EXPECT_EQ(hook_loaded(), nullptr);
}

TEST_F(ExtensionAgentLink, WithoutTheAgentNoWindowIsCreated) {
  tracecore::testing::capture_t trace;
  EXPECT_EQ(ext->Initialize(0), NS_OK);
  EXPECT_FALSE(ext->agent_present());
  EXPECT_EQ(client(), nullptr);
  // Also looks among message-only windows for the component's class, so a window created but never
  // stored in the property would still be caught.
  EXPECT_EQ(::FindWindowExW(HWND_MESSAGE, nullptr, L"QV_LocalAgentFF", nullptr), nullptr);
  EXPECT_TRUE(channel->blocks.empty());
}

TEST_F(ExtensionAgentLink, ReleasingWithoutUninitializeTakesTheWindowDown) {
  qvtest::unique_window agent = qvtest::make_agent_window();
  ASSERT_EQ(ext->Initialize(0), NS_OK);
  HWND window = client();
  ASSERT_TRUE(::IsWindow(window));
  // Dropping the last reference without Uninitialize must still destroy the window and clear the
  // property.
  ext = nullptr;
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(client(), nullptr);
}

}  // namespace
