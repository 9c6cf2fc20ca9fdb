// The development browser with the DLL and the development Agent, each in a process of its own:
// Initialize announces the browser window to the Agent through the real channel, the version
// notice the Agent posts back is forwarded to the component's message window and read from
// "BLOCK_TO_FF", and Uninitialize takes the window's marks away. After a fill-in, the picture
// step draws what was written into which control.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/templates_folder_win32.h"
#include "tools/dev-agent/dev_agent_process.h"
#include "tools/dev-browser/dev_browser_run.h"

namespace {

std::size_t count_of(const std::string& out, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + what.size())) ++n;
  return n;
}

// The version the Agent announces decides whether the component goes on taking documents:
// the notice must have crossed both processes and its block been read for the outcome to
// differ between the rows.
TEST(DevBrowserWithAgent, AnnouncementVersionNoticeAndUninitialize) {
  const struct {
    const char* what;
    const char* version;
    bool takes_documents;
  } cases[] = {
      {.what = "a current Agent", .version = "0x4400", .takes_documents = true},
      {.what = "an Agent older than the component accepts", .version = "0x4200", .takes_documents = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::dev_agent_t agent({"--version", c.version});
    ASSERT_TRUE(agent.started()) << agent.problem();

    DWORD exit_code = 99;
    const std::string out = qvtest::run_dev_browser(
        "initialize\n"
        "marks\n"
        "wait-until agent-message 30000\n"
        "blank a https://bank.test/login\n"
        "activate a\n"
        "attr a qvffagent_docid\n"
        "uninitialize\n"
        "marks\n",
        exit_code);
    EXPECT_EQ(exit_code, 0u) << out;
    // Read from what the program printed: the whole run may end before a search could see it.
    const HWND browser = qvtest::browser_window_printed(out);
    ASSERT_NE(browser, nullptr) << out;
    const auto browser_id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(browser));

    // The Agent's log: the code-6 block naming the browser window, then notice 2 posted to it.
    const auto transfers = agent.wait_for("transfer", 1);
    const nlohmann::json* announcement = nullptr;
    for (const auto& t : transfers)
      if (t.value("code", -1) == 6) announcement = &t;
    ASSERT_NE(announcement, nullptr) << "no code-6 block in the Agent's log\n" << out;
    EXPECT_EQ((*announcement)["message"], "WM_QV_AGENT_FFMEMBLOCK");
    EXPECT_EQ((*announcement)["kind"], 3);
    EXPECT_EQ((*announcement)["block"]["decoded"]["replytowindow"].get<std::uint64_t>(), browser_id);
    const auto notices = agent.wait_for("notice", 1);
    ASSERT_EQ(notices.size(), 1u) << out;
    EXPECT_EQ(notices[0]["notice"], 2);
    EXPECT_EQ(notices[0]["window"].get<std::uint64_t>(), browser_id);
    EXPECT_EQ(notices[0]["posted"], true);

    // The browser: the component's window got the notice, then took (or refused) the page.
    const std::string lines[] = {
        "Initialize rv=0x00000000\n",
        "marks QVMAX_FFClient=QV_LocalAgentFF QVMAX_HkLoaded=1\n",
        "forwarded WM_QV_AGENT_REQUEST wParam=0x2 lParam=0x0 to QV_LocalAgentFF\n",
        "wait-until agent-message happened\n",
        "OnActivate rv=0x00000000\n",
        "attr a qvffagent_docid=",
        "Uninitialize rv=0x00000000\n",
        "marks QVMAX_FFClient=none QVMAX_HkLoaded=0\n",
    };
    std::size_t at = 0;
    for (const std::string& line : lines) {
      const std::size_t found = out.find(line, at);
      ASSERT_NE(found, std::string::npos) << "missing (in order): " << line << "\n" << out;
      at = found + line.size();
    }
    EXPECT_EQ(count_of(out, "forwarded "), 1u) << "one notice for one announcement\n" << out;
    EXPECT_EQ(out.find("attr a qvffagent_docid=\n") == std::string::npos, c.takes_documents) << out;
    EXPECT_EQ(agent.stop(), 0u);
  }
}

std::string windows_path_of(const std::filesystem::path& p) {
  return platform::wide_to_utf8(qvtest::windows_path(p.generic_string().c_str()));
}

std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The Agent fills the login page; the picture then shows both fields as having received a value
// and the button the fill-in clicked, and never the password; the user name only when asked.
TEST(DevBrowserWithAgent, PictureShowsWhatTheFillInWrote) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(QV_BINARY_DIR) / "tests" / ("picture_" + std::to_string(::GetCurrentProcessId()));
  struct remove_t {
    fs::path dir;
    ~remove_t() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } remove{dir};
  fs::create_directories(dir);
  qvtest::templates_folder_t manifests("picture");
  fs::copy_file(fs::path(QV_FIXTURES_DIR) / "controls" / "manifests" / "table-login.xml",
                manifests.path("table-login.xml"), fs::copy_options::overwrite_existing);
  std::ofstream(dir / "profiles.txt", std::ios::binary)
      << "profile Table\nmanifest table-login.xml\nuser|User name|alice\npwd|Password|pw-alice-7Q\n";
  qvtest::dev_agent_t agent({"--profiles", windows_path_of(dir / "profiles.txt"), "--manifests", manifests.win()});
  ASSERT_TRUE(agent.started()) << agent.problem();

  DWORD exit_code = 99;
  const std::string out = qvtest::run_dev_browser(
      "initialize\n"
      "wait-until agent-message 30000\n"
      "page a " + windows_path_of(fs::path(QV_FIXTURES_DIR) / "pages" / "table-login.xml") + "\n"
      "picture a " + windows_path_of(dir / "before.html") + "\n"
      "activate a\n"
      "agent-action dofillin 20000\n"
      "wait-until action a 20000\n"
      "wait 1000\n"
      "picture a " + windows_path_of(dir / "dots.html") + "\n"
      "picture a " + windows_path_of(dir / "values.html") + " --show-values\n"
      "uninitialize\n",
      exit_code);
  EXPECT_EQ(exit_code, 0u) << out;
  EXPECT_NE(out.find("picture a controls=3 written=0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("picture a controls=3 written=2\n"), std::string::npos) << out;
  EXPECT_EQ(agent.stop(), 0u);

  const std::string before = read_text(dir / "before.html");
  EXPECT_NE(before.find("no fill-in yet"), std::string::npos);
  EXPECT_EQ(before.find("mark-fill"), std::string::npos);

  const std::string dots = read_text(dir / "dots.html");
  const std::string hidden = "receives \u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
  const std::size_t user = dots.find("id=\"control-0\""), password = dots.find("id=\"control-1\""),
                    check = dots.find("id=\"control-2\"");
  ASSERT_TRUE(user != std::string::npos && password != std::string::npos && check != std::string::npos) << dots;
  EXPECT_NE(dots.substr(user, password - user).find(hidden), std::string::npos) << "the user name's field";
  EXPECT_NE(dots.substr(password, check - password).find(hidden), std::string::npos) << "the password field";
  EXPECT_EQ(dots.substr(check).find("mark-fill"), std::string::npos) << "the check box got nothing";
  EXPECT_NE(dots.find("data-locator=\"#go\""), std::string::npos) << "the clicked button";
  EXPECT_NE(dots.find("submit: click"), std::string::npos);
  EXPECT_EQ(dots.find("alice"), std::string::npos);
  EXPECT_EQ(dots.find("pw-alice-7Q"), std::string::npos);

  const std::string values = read_text(dir / "values.html");
  EXPECT_NE(values.find("receives \u201Calice\u201D"), std::string::npos);
  EXPECT_EQ(values.find("pw-alice-7Q"), std::string::npos) << "a password shows as dots, always";
}

// The icon's menu as the user works it: a click (system input) on the icon of a recognised page
// opens the real menu, a click on "fill in" chooses it, and the component runs the command
// itself: the fill-in request goes to the Agent and its data fills the page.
TEST(DevBrowserWithAgent, AnIconMenuCommandChosenWithTheMouseRunsInTheComponent) {
  qvtest::templates_folder_t manifests("dev_browser_menu");
  std::filesystem::copy_file(std::filesystem::path(QV_FIXTURES_DIR) / "controls/manifests/table-login.xml",
                             manifests.path("table-login.xml"));
  const std::string profiles = std::string(QV_BINARY_DIR) + "/tests/dev_browser_menu_profiles.txt";
  std::ofstream(profiles, std::ios::binary) << "profile Table main\nmanifest table-login.xml\n"
                                               "user|User name|alice\npwd|Password|pw-alice-7Q\n";
  qvtest::dev_agent_t agent({"--profiles", profiles, "--manifests", manifests.win()});
  ASSERT_TRUE(agent.started()) << agent.problem();
  const std::string page =
      platform::wide_to_utf8(qvtest::windows_path(QV_FIXTURES_DIR "/pages/table-login.xml"));
  DWORD exit_code = 99;
  const std::string out = qvtest::run_dev_browser("initialize\n"
                                                  "wait-until agent-message 10000\n"
                                                  "page a " + page + "\n"
                                                  "activate a\n"
                                                  "menu-command 29010 10000\n"
                                                  "wait-until action a 20000\n"
                                                  "wait 1000\n"
                                                  "actions a\n"
                                                  "uninitialize\n",
                                                  exit_code);
  std::filesystem::remove(profiles);
  EXPECT_TRUE(out.find("menu-command 29010 chosen") != std::string::npos) << out;
  EXPECT_TRUE(out.find("value #password = pw-alice-7Q") != std::string::npos) << out;
  std::size_t requests = 0;
  for (const auto& t : agent.entries("transfer"))
    if (t.value("code", -1) == 1) ++requests;
  EXPECT_GE(requests, 1u) << "the command reached the handler, which asked the Agent";
  EXPECT_EQ(agent.stop(), 0u);
}

// Every browser window waits while one step of the browser's thread runs. With an Agent that
// acknowledges each block after 600 ms, the announcement makes Initialize the longest step, and
// the Agent's fill-in request, forwarded to the component whose handler sends the code-1 block,
// the longest handled message; each look starts the record over.
TEST(DevBrowserWithAgent, TheLongestStepNamesTheCallThatWaitedForTheAgent) {
  qvtest::templates_folder_t manifests("dev_browser_longest");
  std::filesystem::copy_file(std::filesystem::path(QV_FIXTURES_DIR) / "controls/manifests/table-login.xml",
                             manifests.path("table-login.xml"));
  const std::string profiles = std::string(QV_BINARY_DIR) + "/tests/dev_browser_longest_profiles.txt";
  std::ofstream(profiles, std::ios::binary) << "profile Table\nuser|User name|alice\npwd|Password|pw-alice-7Q\n";
  qvtest::dev_agent_t agent({"--profiles", profiles, "--manifests", manifests.win(), "--ack-delay", "600"});
  ASSERT_TRUE(agent.started()) << agent.problem();
  const std::string page = platform::wide_to_utf8(qvtest::windows_path(QV_FIXTURES_DIR "/pages/table-login.xml"));
  DWORD exit_code = 99;
  const std::string out = qvtest::run_dev_browser("initialize\n"
                                                  "longest-step\n"
                                                  "longest-step\n"
                                                  "wait-until agent-message 10000\n"
                                                  "page a " + page + "\n"
                                                  "activate a\n"
                                                  "actions a\n"
                                                  "agent-action dofillin 20000\n"
                                                  "wait-until action a 20000\n"
                                                  "longest-step\n"
                                                  "uninitialize\n"
                                                  "wait 300\n"
                                                  "longest-step\n",
                                                  exit_code);
  std::filesystem::remove(profiles);
  EXPECT_EQ(exit_code, 0u) << out;
  std::vector<std::string> looks;
  for (std::size_t at = out.find("longest-step "); at != std::string::npos; at = out.find("longest-step ", at + 1))
    looks.push_back(out.substr(at, out.find('\n', at) - at));
  ASSERT_EQ(looks.size(), 4u) << out;
  const auto ms_of = [](const std::string& look) { return std::strtod(look.c_str() + look.find("ms=") + 3, nullptr); };

  EXPECT_NE(looks[0].find("ms="), std::string::npos) << looks[0];
  EXPECT_GE(ms_of(looks[0]), 600.0) << looks[0];
  EXPECT_NE(looks[0].find(" main: initialize"), std::string::npos) << looks[0];
  EXPECT_EQ(looks[1], "longest-step none");
  EXPECT_GE(ms_of(looks[2]), 600.0) << looks[2];
  EXPECT_NE(looks[2].find(" WM_QV_ACTIONREQUEST_FRHOOK "), std::string::npos) << looks[2];
  EXPECT_NE(looks[2].find(" lParam=0x1 to MozillaUIWindowClass"), std::string::npos) << looks[2];

  // The same waits as a message sent to the browser's thread sees them: left unanswered for
  // most of the Agent's delay (the watcher sends every 20 ms); while the thread only waits for
  // messages, answered at once.
  std::vector<std::string> answers;
  for (std::size_t at = out.find("longest-unanswered "); at != std::string::npos;
       at = out.find("longest-unanswered ", at + 1))
    answers.push_back(out.substr(at, out.find('\n', at) - at));
  ASSERT_EQ(answers.size(), 4u) << out;
  EXPECT_GE(ms_of(answers[0]), 500.0) << answers[0];
  EXPECT_GE(ms_of(answers[2]), 500.0) << answers[2];
  EXPECT_LT(ms_of(answers[3]), 100.0) << answers[3];
  EXPECT_EQ(agent.stop(), 0u);
}

}  // namespace
