// Several browser windows in one development browser, each with a component of its own as the
// real browser makes one per window, all on the browser's one thread, beside the development
// Agent: each window keeps its documents and its message window; what belongs to the process (the
// don't-prompt list) is one for all of them; each icon's menu asks and runs its own component.
// They change the product settings and the installation: they run alone.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/utf.h"
#include "testing/dev_installation_win32.h"
#include "testing/scoped_setting_win32.h"
#include "testing/templates_folder_win32.h"
#include "testing/windows_path.h"
#include "tools/dev-agent/dev_agent_process.h"
#include "tools/dev-browser/dev_browser_run.h"

namespace {

std::string fixture_page(const char* name) {
  return platform::wide_to_utf8(qvtest::windows_path((std::string(QV_FIXTURES_DIR "/pages/") + name).c_str()));
}

std::size_t count_of(const std::string& out, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + what.size())) ++n;
  return n;
}

using qvtest::scoped_setting_t;

// The steps that start the component of the selected window against the Agent and show it the
// fixture page as document NAME.
std::string start_with_page(const std::string& name, const char* page) {
  return "initialize\n"
         "wait-until agent-message 10000\n"
         "page " + name + " " + fixture_page(page) + "\n"
         "activate " + name + "\n";
}

// Each window has its own component and its own documents: a name means the document of the
// window steps act on; each component makes its own message window; closing a window releases
// its component alone.
TEST(DevBrowserWindows, EachWindowHasItsComponentAndItsDocuments) {
  DWORD exit_code = 99;
  const std::string out = qvtest::run_dev_browser(
      "agent open\n"
      "initialize\n"
      "blank a https://bank.test/login\n"
      "activate a\n"
      "window two\n"
      "marks\n"
      "attr a qvffagent_docid\n"
      "initialize\n"
      "marks\n"
      "blank a https://shop.test/login\n"
      "activate a\n"
      "select-window main\n"
      "attr a qvffagent_docid\n"
      "uninitialize\n"
      "marks\n"
      "select-window two\n"
      "marks\n"
      "close-window two\n"
      "select-window two\n"
      "select-window main\n"
      "marks\n",
      exit_code);
  EXPECT_EQ(exit_code, 1u) << "selecting a closed window fails the run\n" << out;
  const char* in_order[] = {
      "window two top=", "CreateInstance rv=0x00000000\n",
      "marks QVMAX_FFClient=none QVMAX_HkLoaded=0\n",  // the new window's component is not initialized yet
      "error: no document 'a'\n",                      // main's documents are not two's
      "Initialize rv=0x00000000\n", "marks QVMAX_FFClient=QV_LocalAgentFF QVMAX_HkLoaded=1\n",
      "window main selected\n", "Uninitialize rv=0x00000000\n", "marks QVMAX_FFClient=none QVMAX_HkLoaded=0\n",
      "window two selected\n", "marks QVMAX_FFClient=QV_LocalAgentFF QVMAX_HkLoaded=1\n",  // two's stays
      "Release count=0\nwindow two closed\n", "error: select-window: no window 'two'\n", "window main selected\n",
      "marks QVMAX_FFClient=none QVMAX_HkLoaded=0\n",
      "Release count=0\nCanUnload=1\n", "docmodel.live=0\n"};
  std::size_t at = 0;
  for (const char* line : in_order) {
    const std::size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing (in order): " << line << "\n" << out;
    at = found + std::string(line).size();
  }
  // Main's page kept the ID main's component gave it while two's got one of its own.
  EXPECT_EQ(count_of(out, "attr a qvffagent_docid="), 1u) << out;
  EXPECT_EQ(out.find("attr a qvffagent_docid=\n"), std::string::npos) << out;
  EXPECT_EQ(count_of(out, "Release count=0"), 2u) << out;
}

// The don't-prompt list is the process's: a page the user asked never to be prompted about in
// one window is not offered for training in a window opened before (whose component read the
// list long before the page was added).
TEST(DevBrowserWindows, APageNeverPromptedInOneWindowIsNotPromptedInAnother) {
  qvtest::dev_installation_t install({QV_DEV_AGENT_PATH, QV_QVOSET_DLL_PATH});
  // Not a managed installation and prompting on: an untrained page's menu offers "never prompt
  // on this site" (29006).
  const scoped_setting_t kiosk(L"is_kioskinstalled", L"1");
  const scoped_setting_t prompt(L"show_training_prompt", L"1");
  const scoped_setting_t list(L"dontpromptlist_filename", L"");
  qvtest::dev_agent_t agent({}, install.program("dev-agent.exe"));
  ASSERT_TRUE(agent.started()) << agent.problem();
  DWORD exit_code = 99;
  const std::string out = qvtest::run_dev_browser(
      start_with_page("c", "search-and-login.xml") +
      "echo main offers training\n"
      "menu-command 29006 8000\n"
      "window two\n" +
      start_with_page("b", "table-login.xml") +
      "echo two never prompts\n"
      "menu-command 29006 8000\n"
      "select-window main\n"
      "page a " + fixture_page("table-login.xml") + "\n"
      "activate a\n"
      "echo main on the page two listed\n"
      "menu-command 29006 3000\n"
      "uninitialize\n"
      "select-window two\n"
      "uninitialize\n",
      exit_code);
  EXPECT_NE(out.find("main offers training\nmenu-command 29006 chosen\n"), std::string::npos)
      << "the first window shows the icon for an untrained page\n" << out;
  EXPECT_NE(out.find("two never prompts\nmenu-command 29006 chosen\n"), std::string::npos) << out;
  EXPECT_NE(out.find("main on the page two listed\nmenu-command 29006 no icon\n"), std::string::npos) << out;
  EXPECT_EQ(agent.stop(), 0u);
}

// Two browser windows on one thread, each with its icon and its component's message window: the
// icon of the first window asks its own component about its (recognised) page, so that its menu
// offers the fill-in, and the command runs in that component: the first window's page is
// filled, the second's is left alone.
TEST(DevBrowserWindows, AnIconsMenuAsksAndRunsItsOwnWindowsComponent) {
  qvtest::templates_folder_t manifests("dev_browser_windows");
  std::filesystem::copy_file(std::filesystem::path(QV_FIXTURES_DIR) / "controls/manifests/table-login.xml",
                             manifests.path("table-login.xml"));
  const std::string profiles = std::string(QV_BINARY_DIR) + "/tests/dev_browser_windows_profiles.txt";
  std::ofstream(profiles, std::ios::binary) << "profile Table main\nmanifest table-login.xml\n"
                                               "user|User name|alice\npwd|Password|pw-alice-7Q\n";
  qvtest::dev_agent_t agent({"--profiles", profiles, "--manifests", manifests.win()});
  ASSERT_TRUE(agent.started()) << agent.problem();
  DWORD exit_code = 99;
  const std::string out = qvtest::run_dev_browser(
      start_with_page("a", "table-login.xml") +
      "window two\n" +
      start_with_page("b", "search-and-login.xml") +
      "select-window main\n"
      "activate a\n"
      "actions a\n"
      "menu-command 29010 10000\n"
      "wait-until action a 20000\n"
      "wait 1000\n"
      "actions a\n"
      "uninitialize\n"
      "select-window two\n"
      "actions b\n"
      "uninitialize\n",
      exit_code);
  std::filesystem::remove(profiles);
  EXPECT_NE(out.find("menu-command 29010 chosen"), std::string::npos) << out;
  EXPECT_NE(out.find("value #password = pw-alice-7Q"), std::string::npos) << out;
  const std::size_t b_actions = out.find("window two selected\n");
  ASSERT_NE(b_actions, std::string::npos) << out;
  EXPECT_EQ(out.find(" value ", b_actions), std::string::npos) << "nothing written into the second window's page\n"
                                                                << out;
  EXPECT_EQ(agent.stop(), 0u);
}

}  // namespace
