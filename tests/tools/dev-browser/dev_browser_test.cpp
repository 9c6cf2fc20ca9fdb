// The development browser in a process of its own: the scenario steps that call the browser
// interface, the steps that show what was done to a page, waiting for something to happen, and
// the forwarding of the browser window's messages to the component's message window.
#include <gtest/gtest.h>

#include <string>

#include "tools/dev-browser/dev_browser_run.h"

namespace {

using qvtest::run_dev_browser;

const std::string kPages = QV_SOURCE_DIR "/tests/fixtures/pages/";

// Every line must be in the output, in this order.
void expect_in_order(const std::string& out, std::initializer_list<const char*> lines) {
  std::size_t at = 0;
  for (const char* line : lines) {
    std::size_t found = out.find(line, at);
    EXPECT_NE(found, std::string::npos) << "missing (in order): " << line << "\n" << out;
    if (found != std::string::npos) at = found + std::string(line).size();
  }
}

TEST(DevBrowser, DrivesTheComponentFromAScenario) {
  DWORD exit_code = 99;
  std::string out = run_dev_browser(
      "# a page before the Agent, then a session\n"
      "blank a https://bank.test/login?session=1\n"
      "prompt-doc p\n"
      "activate a\n"
      "profile-link a https://x.test/?qvprofileid=7\n"
      "agent open\n"
      "initialize\n"
      "activate a\n"
      "attr a qvffagent_docid\n"
      "window-load p https://bank.test/login\n"
      "prompt open\n"
      "window-load p https://bank.test/login\n"
      "attr p qvffagent_windowuri\n"
      "window-unload p\n"
      "prompt close\n"
      "modified a\n"
      "modified null\n"
      "deactivate\n"
      "unload a\n"
      "attr a qvffagent_docid\n"
      "uninitialize\n",
      exit_code);
  EXPECT_EQ(exit_code, 0u) << out;
  for (const char* line :
       {"NSGetModule rv=0x00000000\n", "GetClassObject rv=0x00000000\n", "CreateInstance rv=0x00000000\n",
        "OnProfileLink.out=(unset)\nOnProfileLink.found=-1\n",  // before Initialize: left alone
        "Initialize rv=0x00000000\n",
        "OnWindowLoad rv=0x00000000\nOnWindowLoad.handled=0\nprompt open\n",  // no prompt yet
        "OnWindowLoad rv=0x00000000\nOnWindowLoad.handled=1\n",
        "attr p qvffagent_windowuri=https://bank.test/login\n", "OnWindowUnload.handled=1\n",
        "OnDOMNodeModified.has_controls=0\n", "OnDOMNodeModified.has_controls=-1\n",
        "attr a qvffagent_docid=\nUninitialize", "Release count=0\n", "docmodel.live=0\n"})
    EXPECT_NE(out.find(line), std::string::npos) << "missing: " << line << "\n" << out;
  // Activation gave the page an ID in lower-case hexadecimal.
  std::size_t at = out.find("attr a qvffagent_docid=");
  ASSERT_NE(at, std::string::npos);
  std::string id = out.substr(at + 23, out.find('\n', at) - at - 23);
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
}

TEST(DevBrowser, ScenarioErrorsAreReported) {
  DWORD exit_code = 99;
  std::string out = run_dev_browser("activate nosuchpage\nfly away\n", exit_code);
  EXPECT_EQ(exit_code, 1u);
  EXPECT_NE(out.find("error: no document 'nosuchpage'"), std::string::npos) << out;
  EXPECT_NE(out.find("error: unknown step 'fly'"), std::string::npos) << out;
  EXPECT_NE(out.find("docmodel.live=0"), std::string::npos) << out;
}


// The steps that stand in for the Agent's hook and the icon menu refuse what they cannot do,
// each with its own reason, and the run says it failed.
TEST(DevBrowser, HookAndMenuStepsRefuseWhatTheyCannotDo) {
  const struct {
    const char* what;
    const char* scenario;
    const char* error;
  } cases[] = {
      {.what = "an unknown action request", .scenario = "agent-action fly\n",
       .error = "error: agent-action takes dofillin, checklogin, starttraining or cacheupdated, not 'fly'"},
      {.what = "a wait that is no number", .scenario = "agent-action dofillin soon\n",
       .error = "error: agent-action needs milliseconds, not 'soon'"},
      {.what = "a command that is no number", .scenario = "menu-command add\n",
       .error = "error: menu-command needs a command number"},
      {.what = "a command without the component's window", .scenario = "menu-command 29010\n",
       .error = "error: menu-command: the component has no message window"},
      {.what = "a timed activation of no document", .scenario = "activate-timed nosuch 100\n",
       .error = "error: no document 'nosuch'"},
      {.what = "a timed activation without a time", .scenario = "blank a https://bank.test/\nactivate-timed a\n",
       .error = "error: activate-timed needs milliseconds"},
      {.what = "a picture without a file", .scenario = "blank a https://bank.test/\npicture a\n",
       .error = "error: picture takes NAME OUT.html [--show-values]"},
      {.what = "a picture with a bad option", .scenario = "blank a https://bank.test/\npicture a x.html --values\n",
       .error = "error: picture takes NAME OUT.html [--show-values]"},
      {.what = "a picture of no document", .scenario = "picture nosuch x.html\n", .error = "error: no document 'nosuch'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DWORD exit_code = 99;
    const std::string out = run_dev_browser(c.scenario, exit_code);
    EXPECT_EQ(exit_code, 1u) << out;
    EXPECT_NE(out.find(c.error), std::string::npos) << out;
  }
}

TEST(DevBrowser, ActionsShowWhatTheComponentDidSinceTheLastLook) {
  DWORD exit_code = 99;
  std::string out = run_dev_browser(
      "blank a https://bank.test/login?session=1\n"
      "actions a\n"                     // building the page is not an action
      "agent open\n"
      "initialize\n"
      "activate a\n"                    // the component writes the page's ID
      "wait-until action a 5000\n"      // already there: not shown yet
      "actions a\n"
      "actions a\n"                     // nothing new
      "wait-until action a 300\n"       // nothing new comes
      "uninitialize\n",
      exit_code);
  EXPECT_EQ(exit_code, 0u) << out;
  expect_in_order(out, {"actions a end\n", "OnActivate rv=0x00000000\n", "wait-until action a happened\n",
                        "action a [https://bank.test/login?session=1] setAttribute html@0 qvffagent_docid = ",
                        "actions a end\nactions a end\n", "wait-until action a timed out\n"});
  EXPECT_EQ(out.find("action a [https://bank.test/login?session=1] setAttribute"),
            out.rfind("action a [https://bank.test/login?session=1] setAttribute"))
      << "an action is shown once\n" << out;
}

// With "json", each action is a JSON object that adds the locator naming its element alone:
// the frame path, the position in document order and the tag.
TEST(DevBrowser, ActionsAsJsonCarryALocatorThatNamesOneElement) {
  DWORD exit_code = 99;
  std::string out = run_dev_browser(
      "blank a https://bank.test/login\n"
      "agent open\n"
      "initialize\n"
      "activate a\n"
      "actions a json\n"
      "actions a jsn\n"
      "uninitialize\n",
      exit_code);
  EXPECT_EQ(exit_code, 1u) << "a second word other than json is an error\n" << out;
  expect_in_order(out, {"action-json {\"action\":\"setAttribute\",\"doc\":\"a\",\"document\":\"https://bank.test/login\","
                        "\"frame\":[],\"name\":\"qvffagent_docid\",\"position\":0,\"tag\":\"html\",\"target\":\"html@0\",",
                        "actions a end\n", "error: actions takes a document and optionally 'json', not 'jsn'\n"});
  EXPECT_EQ(out.find("action a ["), std::string::npos) << "no text lines with json\n" << out;
}

TEST(DevBrowser, ValueReadsAnElementByIdOrNameInAnyFrame) {
  DWORD exit_code = 99;
  std::string out = run_dev_browser("page m " + kPages + "mixed-controls.xml\n"
                                    "page f " + kPages + "iframe-login.xml\n"
                                    "value m news\n"      // by id: a checked box
                                    "value m token\n"     // by name only: a hidden input with a value
                                    "value m country\n"   // a list with its first option selected
                                    "value f pw\n"        // inside the frame's document
                                    "value m nosuch\n",
                                    exit_code);
  EXPECT_EQ(exit_code, 1u) << out;  // the missing element is an error of the scenario
  expect_in_order(out, {"value m news value= checked=1 selectedIndex=-1\n",
                        "value m token value=xyz checked=0 selectedIndex=-1\n",
                        "value m country value= checked=0 selectedIndex=0\n",
                        "value f pw value= checked=0 selectedIndex=-1\n",
                        "error: no element 'nosuch' in 'm'\n", "docmodel.live=0\n"});
}

TEST(DevBrowser, WaitStepsRefuseWhatTheyCannotWaitFor) {
  DWORD exit_code = 99;
  std::string out = run_dev_browser("wait 10\nwait soon\nwait-until rain 10\nwait-until action nosuch 10\n"
                                    "wait-until agent-message -5\n",
                                    exit_code);
  EXPECT_EQ(exit_code, 1u) << out;
  expect_in_order(out, {"wait 10 done\n", "error: wait needs milliseconds, not 'soon'\n",
                        "error: wait-until waits for 'action NAME' or 'agent-message', not 'rain'\n",
                        "error: no document 'nosuch'\n", "error: wait-until needs milliseconds, not '-5'\n"});
}

// What another process posts to the browser window reaches the message window named by the
// window's "QVMAX_FFClient" property, as the Agent's hook forwards it; without such a window
// nothing is forwarded.
TEST(DevBrowser, AgentMessagesPostedToTheBrowserWindowAreForwarded) {
  const UINT agent_request = ::RegisterWindowMessageW(L"WM_QV_AGENT_REQUEST");
  const UINT action_request = ::RegisterWindowMessageW(L"WM_QV_ACTIONREQUEST_FRHOOK");
  DWORD exit_code = 99;
  int step = 0;
  LRESULT handled_without_client = 0;
  std::string out = run_dev_browser(
      "wait-until agent-message 300\n"
      "client open\n"
      "echo posting\n"
      "wait-until agent-message 20000\n"
      "wait-until agent-message 20000\n"
      "client close\n"
      "wait 4000\n",
      exit_code, [&](DWORD process_id, const std::string& printed) {
        HWND browser = qvtest::browser_window_of(process_id);
        if (!browser) return false;
        if (step == 0 && printed.find("posting") != std::string::npos) {
          ::PostMessageW(browser, agent_request, 4, 0);
          ::PostMessageW(browser, action_request, 0x1234, 7);
          step = 1;
        }
        if (step == 1 && printed.find("client closed") != std::string::npos) {
          // Handled while the program waits, with no message window named any more.
          DWORD_PTR result = 0;
          handled_without_client =
              ::SendMessageTimeoutW(browser, agent_request, 9, 0, SMTO_ABORTIFHUNG, 3000, &result);
          step = 2;
        }
        return step == 2;
      });
  EXPECT_EQ(exit_code, 0u) << out;
  EXPECT_EQ(step, 2) << out;
  EXPECT_NE(handled_without_client, 0) << "the last message was never handled\n" << out;
  expect_in_order(out, {"wait-until agent-message timed out\n", "client open\n", "posting\n",
                        "client got WM_QV_AGENT_REQUEST window=browser wParam=0x4 lParam=0x0\n",
                        "wait-until agent-message happened\n",
                        "client got WM_QV_ACTIONREQUEST_FRHOOK window=browser wParam=0x1234 lParam=0x7\n",
                        "wait-until agent-message happened\n", "client closed\n", "wait 4000 done\n"});
  EXPECT_EQ(out.find("wParam=0x9"), std::string::npos) << "forwarded without a message window\n" << out;
}

// With the Agent's window present, Initialize gives the browser window the component's real
// message window: a message-only window of the component's class that answers the icon's
// questions. What the Agent posts to the browser window is forwarded to it and reaches the
// handlers: a version notice whose block cannot be read carries no version, so it is no version
// notice and the component goes on taking documents (anyone can post notice 2). Uninitialize
// takes the window and its marks away.
TEST(DevBrowser, TheComponentsMessageWindowReceivesWhatIsForwarded) {
  const UINT agent_request = ::RegisterWindowMessageW(L"WM_QV_AGENT_REQUEST");
  const UINT menu_request = ::RegisterWindowMessageW(L"QV_FBICONMENU_REQUEST");
  DWORD exit_code = 99;
  int step = 0;
  std::wstring client_class;
  HANDLE hook_loaded = nullptr;
  DWORD_PTR state_word = 0, other_answer = 99;
  bool marks_gone = false;
  std::string out = run_dev_browser(
      "agent open\n"
      "initialize\n"
      "blank a https://bank.test/login\n"
      "blank b https://bank.test/other\n"
      "activate a\n"
      "attr a qvffagent_docid\n"
      "echo ready-for-agent\n"
      "wait-until agent-message 20000\n"
      "activate b\n"
      "attr b qvffagent_docid\n"
      "uninitialize\n"
      "echo window-gone\n"
      "wait 3000\n",
      exit_code, [&](DWORD process_id, const std::string& printed) {
        HWND browser = qvtest::browser_window_of(process_id);
        if (!browser) return false;
        if (step == 0 && printed.find("ready-for-agent") != std::string::npos) {
          HWND client = static_cast<HWND>(::GetPropW(browser, L"QVMAX_FFClient"));
          hook_loaded = ::GetPropW(browser, L"QVMAX_HkLoaded");
          wchar_t cls[64] = L"";
          if (client) {
            ::GetClassNameW(client, cls, 64);
            ::SendMessageTimeoutW(client, menu_request, 0, 3, SMTO_ABORTIFHUNG, 5000, &state_word);
            ::SendMessageTimeoutW(client, menu_request, 0, 5, SMTO_ABORTIFHUNG, 5000, &other_answer);
          }
          client_class = cls;
          ::PostMessageW(browser, agent_request, 2, 0);  // the version notice
          step = 1;
        }
        if (step == 1 && printed.find("window-gone") != std::string::npos) {
          marks_gone = !::GetPropW(browser, L"QVMAX_FFClient") && !::GetPropW(browser, L"QVMAX_HkLoaded");
          step = 2;
        }
        return step == 2;
      });
  EXPECT_EQ(exit_code, 0u) << out;
  ASSERT_EQ(step, 2) << out;
  EXPECT_EQ(client_class, L"QV_LocalAgentFF");
  EXPECT_EQ(hook_loaded, reinterpret_cast<HANDLE>(1));
  // No installation settings: a managed installation; no trained page, no fingers known yet.
  EXPECT_EQ(state_word, 0xB0u);
  EXPECT_EQ(other_answer, 0u);
  EXPECT_TRUE(marks_gone);
  expect_in_order(out, {"Initialize rv=0x00000000\n", "attr a qvffagent_docid=", "ready-for-agent\n",
                        "wait-until agent-message happened\n", "OnActivate rv=0x00000000\n",
                        "attr b qvffagent_docid=", "Uninitialize rv=0x00000000\n"});
  // Before and after the notice the component took the documents: both have an ID.
  EXPECT_EQ(out.find("attr a qvffagent_docid=\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("attr b qvffagent_docid=\n"), std::string::npos) << out;
}

}  // namespace
