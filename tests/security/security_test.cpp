// The component against a hostile local program: the development browser with the DLL and the
// development Agent, each in a process of its own, and tests/security/hostile.exe doing what
// any program on the same desktop could. For each attack: the browser stays responsive (a timed
// step returns within the channel's bound, shortened here through QV_CHANNEL_WAITS_MS), it does
// not crash (the development browser ends normally), the product settings are as they were, and
// the component's trace says what it refused. The Agent is run from the installation directory
// the registry names, as the product's is; the hostile program runs from elsewhere.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "agent/settings/registry_values_win32.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "qvoset/settings_store_win32.h"
#include "testing/dev_installation_win32.h"
#include "testing/scoped_setting_win32.h"
#include "testing/templates_folder_win32.h"
#include "testing/windows_path.h"
#include "tools/dev-agent/dev_agent_process.h"
#include "tools/dev-browser/dev_browser_run.h"
#include "tracecat/trace_reader.h"

namespace {

namespace fs = std::filesystem;
using agent_settings::testing::scoped_value_t;

// The waits of the channel in these tests: the mutex and the acknowledgement, in milliseconds.
constexpr char kShortWaits[] = "300,1000";
// What a timed step may take at most with those waits, on a loaded machine: far below what the
// attacks cost without bounds (a hang, or the hostile program's whole hold).
constexpr double kResponsiveMs = 4000;

const fs::path kPages = fs::path(QV_FIXTURES_DIR) / "pages";
const fs::path kManifests = fs::path(QV_FIXTURES_DIR) / "controls" / "manifests";

std::string windows(const fs::path& p) { return platform::wide_to_utf8(qvtest::windows_path(p.generic_string().c_str())); }

// The milliseconds a "timed" step printed ("timed STEP ms=N"), or nothing.
std::optional<double> timed_ms(const std::string& out, const std::string& step) {
  const std::string key = "timed " + step + " ms=";
  const std::size_t at = out.find(key);
  if (at == std::string::npos) return std::nullopt;
  return std::strtod(out.c_str() + at + key.size(), nullptr);
}

bool contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Every product setting in the settings store, to compare before and after an attack; the icon's
// own display state ("@balloon_counter::...", "@lavatar_position::...") changes as pages show.
std::map<std::wstring, std::wstring> settings_snapshot() {
  std::map<std::wstring, std::wstring> out;
  platform::win32::unique_hkey key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, qvoset::kSettingsKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD name_length = 256, type = 0, size = 0;
    if (::RegEnumValueW(key.get(), i, name, &name_length, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    if (name_length > 0 && name[0] == L'@') continue;
    std::wstring value;
    qvoset::read_setting(std::wstring(name, name_length), value);
    out[std::wstring(name, name_length)] = value;
  }
  return out;
}

using qvtest::scoped_setting_t;

// The hostile program in a process of its own; an attack that keeps what it made has printed
// "ready" by the time the constructor returns.
class hostile_t {
 public:
  explicit hostile_t(const std::vector<std::string>& args, bool wait_ready = true) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    platform::win32::unique_handle write_end;
    if (!::CreatePipe(read_end_.put(), write_end.put(), &inherit, 0)) return;
    ::SetHandleInformation(read_end_.get(), HANDLE_FLAG_INHERIT, 0);
    std::wstring command = qvtest::quoted(qvtest::windows_path(QV_HOSTILE_PATH));
    for (const auto& a : args) command += L" " + qvtest::quoted(platform::utf8_to_wide(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = write_end.get();
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return;
    process_.reset(pi.hProcess);
    platform::win32::unique_handle thread(pi.hThread);
    write_end.reset();
    if (wait_ready) {
      for (int waited = 0; waited < 20000 && !contains(read(), "ready"); waited += 20) {
        if (::WaitForSingleObject(process_.get(), 20) == WAIT_OBJECT_0) break;
      }
    }
  }
  ~hostile_t() { stop(); }
  hostile_t(const hostile_t&) = delete;
  hostile_t& operator=(const hostile_t&) = delete;

  // Waits for the program to end by itself; its exit code (99 when it had to be ended).
  DWORD finish(DWORD ms = 20000) {
    if (!process_) return 99;
    if (::WaitForSingleObject(process_.get(), ms) != WAIT_OBJECT_0) return stop();
    DWORD code = 99;
    ::GetExitCodeProcess(process_.get(), &code);
    read();
    return code;
  }
  DWORD stop() {
    if (!process_) return 99;
    if (::WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) {
      ::TerminateProcess(process_.get(), 99);
      ::WaitForSingleObject(process_.get(), 5000);
    }
    DWORD code = 99;
    ::GetExitCodeProcess(process_.get(), &code);
    read();
    process_.reset();
    return code;
  }
  // What the program printed so far.
  const std::string& read() {
    DWORD available = 0;
    char buffer[1024];
    while (read_end_ && ::PeekNamedPipe(read_end_.get(), nullptr, 0, nullptr, &available, nullptr) && available) {
      DWORD n = 0;
      if (!::ReadFile(read_end_.get(), buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr) || !n) break;
      output_.append(buffer, n);
    }
    return output_;
  }
  bool ready() { return contains(read(), "ready"); }

 private:
  platform::win32::unique_handle process_;
  platform::win32::unique_handle read_end_;
  std::string output_;
};

// The browser's start with the Agent: the announcement and its version notice handled.
constexpr char kStart[] =
    "initialize\n"
    "wait-until agent-message 10000\n";

class HostileProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qvtest::find_agent_window_quietly(), nullptr) << "an Agent is running";
    fs::remove_all(traces_);
    fs::create_directories(traces_);
    tracing_.emplace_back(std::make_unique<scoped_value_t>(HKEY_LOCAL_MACHINE, kTracing, L"ZemTrace"))->set_dword(1);
    tracing_.emplace_back(std::make_unique<scoped_value_t>(HKEY_LOCAL_MACHINE, kTracing, L"TraceToFile"))->set_dword(1);
    tracing_.emplace_back(std::make_unique<scoped_value_t>(HKEY_LOCAL_MACHINE, kTracing, L"NewFileAlways"))->set_dword(1);
    tracing_.emplace_back(std::make_unique<scoped_value_t>(HKEY_LOCAL_MACHINE, kTracing, L"TracePath"))
        ->set(qvtest::windows_path(traces_.generic_string().c_str()));
    ::SetEnvironmentVariableW(L"QV_CHANNEL_WAITS_MS", platform::utf8_to_wide(kShortWaits).c_str());
    settings_before_ = settings_snapshot();
  }
  void TearDown() override {
    ::SetEnvironmentVariableW(L"QV_CHANNEL_WAITS_MS", nullptr);
    tracing_.clear();
    std::error_code ec;
    fs::remove_all(traces_, ec);
  }

  // The development browser with the scenario; `during` runs once the output holds `at`.
  std::string browse(const std::string& scenario, const std::string& at = {},
                     const std::function<void()>& during = nullptr) {
    exit_code_ = 99;
    qvtest::while_running_fn hook;
    if (during) {
      hook = [&](DWORD, const std::string& out) {
        if (!contains(out, at)) return false;
        during();
        return true;
      };
    }
    return qvtest::run_dev_browser(scenario, exit_code_, hook);
  }

  // The component's trace files of the run, decoded, one record a line.
  std::string trace() const {
    std::string all;
    for (const auto& entry : fs::directory_iterator(traces_)) {
      if (entry.path().extension() != ".trc3") continue;
      const auto bytes = platform::read_file(entry.path());
      if (!bytes) continue;
      for (const auto& r : tracecat::read_trace(*bytes).records) all += tracecat::format_record(r) + "\n";
    }
    return all;
  }

  // What every attack must leave: a browser that ended normally, settings as they were.
  void expect_survived(const std::string& out) {
    EXPECT_EQ(exit_code_, 0u) << "the development browser did not end normally\n" << out;
    EXPECT_TRUE(contains(out, "docmodel.live=0")) << out;
    EXPECT_EQ(settings_snapshot(), settings_before_) << "the product settings changed";
  }

  void expect_responsive(const std::string& out, const std::string& step) {
    const std::optional<double> ms = timed_ms(out, step);
    ASSERT_TRUE(ms) << "no timing of " << step << "\n" << out;
    EXPECT_LT(*ms, kResponsiveMs) << step << " kept the browser waiting\n" << out;
  }

  // A page a opened, the hostile program's attack, then a page b opened (timed, its document
  // ID shown); the browser's output. The attack must end by itself with status 0; what it
  // printed goes to `printed`.
  std::string attack_between_pages(const std::vector<std::string>& attack, std::string* printed = nullptr) {
    return browse(std::string(kStart) + "blank a https://bank.test/login\n"
                      "activate a\n"
                      "echo attack\n"
                      "wait 1500\n"
                      "blank b https://bank.test/login\n"
                      "timed activate b\n"
                      "attr b qvffagent_docid\n"
                      "uninitialize\n",
                  "attack", [&] {
                    hostile_t hostile(attack, false);
                    EXPECT_EQ(hostile.finish(), 0u) << hostile.read();
                    if (printed) *printed = hostile.read();
                  });
  }

  static constexpr wchar_t kTracing[] = L"SOFTWARE\\Corvantis\\Tracing";
  const fs::path traces_ = fs::path(QV_BINARY_DIR) / "tests" / ("security_traces_" + std::to_string(::GetCurrentProcessId()));
  std::vector<std::unique_ptr<scoped_value_t>> tracing_;
  std::map<std::wstring, std::wstring> settings_before_;
  qvtest::dev_installation_t install_{{QV_DEV_AGENT_PATH, QV_QVOSET_DLL_PATH}};
  DWORD exit_code_ = 99;
};

std::string page_step(const std::string& name, const fs::path& snapshot) {
  return "page " + name + " " + windows(snapshot) + "\n";
}

// Another process takes the channel's mutex and keeps it: the announcement in Initialize gives
// up after the bound instead of freezing the browser (for as long as the holder likes), and the
// next activation, once the holder has gone, announces the browser to the Agent.
TEST_F(HostileProgram, HoldingTheChannelMutexCostsOneBoundedWaitAndTheNextActivationAnnounces) {
  hostile_t hostile({"hold-mutex"});
  ASSERT_TRUE(hostile.ready()) << hostile.read();
  qvtest::dev_agent_t agent({}, install_.program("dev-agent.exe"));
  ASSERT_TRUE(agent.started()) << agent.problem();

  const std::string out = browse("timed initialize\n"
                                 "blank a https://bank.test/login\n"
                                 "timed activate a\n"
                                 "echo holder-may-go\n"
                                 "wait 1500\n"
                                 "activate a\n"
                                 "wait-until agent-message 10000\n"
                                 "uninitialize\n",
                                 "holder-may-go", [&] { hostile.stop(); });
  expect_survived(out);
  expect_responsive(out, "initialize");
  expect_responsive(out, "activate");
  EXPECT_TRUE(contains(out, "wait-until agent-message happened")) << "no announcement after the mutex was free\n" << out;
  EXPECT_TRUE(contains(trace(), "channel mutex not free")) << trace();
  std::size_t announcements = 0;
  for (const auto& t : agent.wait_for("transfer", 1))
    if (t.value("code", -1) == 6) ++announcements;
  EXPECT_EQ(announcements, 1u) << "announced once, at the activation after the mutex was free";
}

// A live Agent that never acknowledges: Initialize's announcement gives up after the bound.
TEST_F(HostileProgram, AnAgentThatNeverAcknowledgesKeepsTheBrowserWaitingOnlyForTheBound) {
  qvtest::dev_agent_t agent({"--fault", "no-ack"}, install_.program("dev-agent.exe"));
  ASSERT_TRUE(agent.started()) << agent.problem();
  const std::string out = browse("timed initialize\n"
                                 "blank a https://bank.test/login\n"
                                 "timed activate a\n"
                                 "uninitialize\n");
  expect_survived(out);
  expect_responsive(out, "initialize");
  EXPECT_TRUE(contains(trace(), "QVAgent did not acknowledge")) << trace();
}

// A program that takes the Agent's names before the Agent starts (its window, whose procedure
// never returns, its buffer and events) is not believed: its image lies outside the
// installation directory. The component stays without an Agent and says why.
TEST_F(HostileProgram, ASquatterOfTheAgentsNamesIsRefusedAndTheComponentStaysInert) {
  hostile_t hostile({"squat"});
  ASSERT_TRUE(hostile.ready()) << hostile.read();
  const std::string out = browse("timed initialize\n"
                                 "marks\n"
                                 "blank a https://bank.test/login\n"
                                 "timed activate a\n"
                                 "attr a qvffagent_docid\n"
                                 "uninitialize\n");
  expect_survived(out);
  expect_responsive(out, "initialize");
  EXPECT_TRUE(contains(out, "marks QVMAX_FFClient=none")) << "a message window was made for the squatter\n" << out;
  EXPECT_TRUE(contains(out, "attr a qvffagent_docid=\n")) << out;
  EXPECT_FALSE(contains(hostile.read(), "took a block")) << "a block reached the squatter";
  EXPECT_TRUE(contains(trace(), "lies outside the installation directory")) << trace();
}

// WM_DESTROY posted to the message window and the icon window from outside: the component did
// not destroy them, so it keeps them, and the Agent's requests are still answered.
TEST_F(HostileProgram, APostedDestroyDetachesNothing) {
  qvtest::templates_folder_t manifests("security_destroy");
  fs::copy_file(kManifests / "table-login.xml", manifests.path("table-login.xml"));
  qvtest::dev_agent_t agent({"--manifests", manifests.win()}, install_.program("dev-agent.exe"));
  ASSERT_TRUE(agent.started()) << agent.problem();
  const std::string out = browse(std::string(kStart) + page_step("a", kPages / "table-login.xml") +
                                     "activate a\n"
                                     "echo attack\n"
                                     "wait 1500\n"
                                     "timed activate a\n"
                                     "marks\n"
                                     "agent-action checklogin 10000\n"
                                     "uninitialize\n",
                                 "attack", [] {
                                   hostile_t attack({"post-destroy"}, false);
                                   EXPECT_EQ(attack.finish(), 0u) << attack.read();
                                 });
  expect_survived(out);
  expect_responsive(out, "activate");
  EXPECT_TRUE(contains(out, "marks QVMAX_FFClient=QV_LocalAgentFF")) << out;
  EXPECT_TRUE(contains(out, "reply WM_QV_FBVIEW_CHECKLOGONREPLY code=62")) << "the message window stopped answering\n" << out;
  EXPECT_TRUE(contains(trace(), "WM_DESTROY refused")) << trace();
}

// "WM_QV_HOOK_FFWM" sent and posted from another process with a record pointer of that process:
// the pointer is never read, and the browser lives on.
TEST_F(HostileProgram, ARecordPointerFromAnotherProcessIsNeverRead) {
  qvtest::dev_agent_t agent({}, install_.program("dev-agent.exe"));
  ASSERT_TRUE(agent.started()) << agent.problem();
  std::string hostile_output;
  const std::string out = attack_between_pages({"send-record"}, &hostile_output);
  expect_survived(out);
  expect_responsive(out, "activate");
  EXPECT_TRUE(contains(hostile_output, "sent a record pointer of 0x10")) << hostile_output;
  EXPECT_TRUE(contains(trace(), "record from another thread or process refused")) << trace();
}

// A 1-byte "BLOCK_TO_QV" made by another process before the browser's transfer: the component
// writes nothing into it, the transfer fails alone, and once it is gone the next activation
// announces the browser.
TEST_F(HostileProgram, APayloadMappingThatExistsAlreadyIsNotWrittenInto) {
  hostile_t hostile({"block-payload"});
  ASSERT_TRUE(hostile.ready()) << hostile.read();
  qvtest::dev_agent_t agent({}, install_.program("dev-agent.exe"));
  ASSERT_TRUE(agent.started()) << agent.problem();
  const std::string out = browse("timed initialize\n"
                                 "blank a https://bank.test/login\n"
                                 "echo maker-may-go\n"
                                 "wait 1500\n"
                                 "timed activate a\n"
                                 "wait-until agent-message 10000\n"
                                 "uninitialize\n",
                                 "maker-may-go", [&] { hostile.stop(); });
  expect_survived(out);
  expect_responsive(out, "initialize");
  EXPECT_TRUE(contains(out, "wait-until agent-message happened")) << "the announcement was not made again\n" << out;
  EXPECT_TRUE(contains(trace(), "exists already")) << trace();
  EXPECT_EQ(agent.wait_for("transfer", 1).size(), 1u);
}

// A lookup table published by another process that names, for the page's site, a manifest on
// another machine's share and a local manifest outside the manifest folders (one that would
// recognise the page): neither is opened, the page is not recognised, and the trace says why.
TEST_F(HostileProgram, ALookupTableNamingFilesOutsideTheManifestFoldersLoadsNone) {
  const fs::path outside = fs::path(QV_BINARY_DIR) / "tests" / ("outside_" + std::to_string(::GetCurrentProcessId()));
  fs::create_directories(outside);
  fs::copy_file(kManifests / "table-login.xml", outside / "table-login.xml", fs::copy_options::overwrite_existing);
  hostile_t hostile({"lookup", "fixtures.test", windows(outside / "table-login.xml")});
  ASSERT_TRUE(hostile.ready()) << hostile.read();
  qvtest::dev_agent_t agent({}, install_.program("dev-agent.exe"));
  ASSERT_TRUE(agent.started()) << agent.problem();
  const std::string out = browse(std::string(kStart) + page_step("a", kPages / "table-login.xml") +
                                 "timed activate a\n"
                                 "agent-action checklogin 10000\n"
                                 "uninitialize\n");
  fs::remove_all(outside);
  expect_survived(out);
  expect_responsive(out, "activate");
  EXPECT_TRUE(contains(out, "reply WM_QV_FBVIEW_CHECKLOGONREPLY code=60")) << "a manifest was loaded\n" << out;
  const std::string t = trace();
  EXPECT_TRUE(contains(t, "network path")) << t;
  EXPECT_TRUE(contains(t, "outside the manifest folders")) << t;
  EXPECT_FALSE(contains(t, "File problem")) << "a refused file was opened\n" << t;
}

// Icon-menu command 29005 ("never prompt for training") posted from outside: refused, and the
// setting it would write ("-1") stays as it was.
TEST_F(HostileProgram, APostedMenuCommandChangesNoSetting) {
  const scoped_setting_t prompt(L"show_training_prompt", L"1");
  settings_before_ = settings_snapshot();
  qvtest::dev_agent_t agent({}, install_.program("dev-agent.exe"));
  ASSERT_TRUE(agent.started()) << agent.problem();
  const std::string out = attack_between_pages({"menu-command", "29005"});
  expect_survived(out);
  expect_responsive(out, "activate");
  EXPECT_TRUE(contains(trace(), "QV_FBICONMENU_COMMAND 29005 refused")) << trace();
}

// A check request whose reply window is the browser window itself: relaying the reply through
// the Agent would have the Agent send to a thread that waits for the Agent. It is answered
// directly instead, and nothing waits.
TEST_F(HostileProgram, AReplyWindowOfTheBrowsersOwnIsAnsweredDirectly) {
  qvtest::dev_agent_t agent({}, install_.program("dev-agent.exe"));
  ASSERT_TRUE(agent.started()) << agent.problem();
  const std::string out = attack_between_pages({"check-reply"});
  expect_survived(out);
  expect_responsive(out, "activate");
  for (const auto& t : agent.entries("transfer"))
    EXPECT_NE(t.value("kind", 0), 1) << "a reply was relayed through the Agent: " << t.dump();
  EXPECT_TRUE(contains(trace(), "answered directly")) << trace();
}

// Notice 2 posted over an emptied "BLOCK_TO_FF": a version notice without a version is no
// version notice, and the component goes on taking documents.
TEST_F(HostileProgram, AVersionNoticeWithoutAVersionSwitchesNothingOff) {
  qvtest::dev_agent_t agent({}, install_.program("dev-agent.exe"));
  ASSERT_TRUE(agent.started()) << agent.problem();
  const std::string out = attack_between_pages({"version-notice"});
  expect_survived(out);
  expect_responsive(out, "activate");
  EXPECT_FALSE(contains(out, "attr b qvffagent_docid=\n")) << "the component was switched off\n" << out;
  EXPECT_TRUE(contains(trace(), "version notice without a version")) << trace();
}

// The Agent's window and its global avatar never answer what is sent to them by name (the
// enrolled-fingers question on every show, the activation on every activation): each send
// gives up within its bound, and a recognised page still shows.
TEST_F(HostileProgram, AgentWindowsThatNeverAnswerCostOnlyTheSendBound) {
  fs::copy_file(kManifests / "table-login.xml", install_.path("templates/table-login.xml"));
  qvtest::dev_agent_t agent({"--fault", "hung-windows", "--manifests", install_.win("templates")},
                            install_.program("dev-agent.exe"));
  ASSERT_TRUE(agent.started()) << agent.problem();
  const std::string out = browse(std::string(kStart) + page_step("a", kPages / "table-login.xml") +
                                 "timed activate a\n"
                                 "agent-action checklogin 10000\n"
                                 "uninitialize\n");
  expect_survived(out);
  expect_responsive(out, "activate");
  EXPECT_TRUE(contains(out, "reply WM_QV_FBVIEW_CHECKLOGONREPLY code=62")) << out;
  EXPECT_TRUE(contains(trace(), "did not answer")) << trace();
}

// --- A page's script re-entering the browser --------------------------------------------------

constexpr char kProfiles[] =
    "profile Table main\n"
    "manifest table-login.xml\n"
    "user|User name|alice\n"
    "pwd|Password|pw-alice-7Q\n";

// The fill-in the Agent's data notice starts, on a page whose script, when the component focuses
// a field, makes the browser drop its last reference to the component, or call Uninitialize.
// The fill-in runs to its end on objects that are still alive: the component's own count of
// live objects says so from inside the script, and they go once the call has returned.
TEST_F(HostileProgram, APageScriptThatEndsTheComponentDuringAFillInRunsNothingOnFreedObjects) {
  fs::copy_file(kManifests / "table-login.xml", install_.path("templates/table-login.xml"));
  std::ofstream(install_.path("profiles.txt"), std::ios::binary) << kProfiles;
  const struct {
    const char* what;
    const char* script;
    std::vector<std::string> inside;  // printed by the script's step, in order
  } cases[] = {
      {.what = "the last reference dropped", .script = "drop-reference",
       .inside = {"Release count=1\n", "CanUnload=0\n"}},
      {.what = "Uninitialize, then the last reference", .script = "uninitialize",
       .inside = {"Uninitialize rv=0x00000000\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::dev_agent_t agent({"--profiles", install_.win("profiles.txt"), "--manifests", install_.win("templates")},
                              install_.program("dev-agent.exe"));
    ASSERT_TRUE(agent.started()) << agent.problem();
    const std::string out = browse(std::string(kStart) + page_step("a", kPages / "table-login.xml") +
                                   "activate a\n"
                                   "hook a focus " + c.script + "\n"
                                   "agent-action dofillin 20000\n"
                                   "wait-until action a 20000\n"
                                   "wait 1000\n"
                                   "actions a\n");
    expect_survived(out);
    std::size_t at = out.find("hook a focus: ");
    ASSERT_NE(at, std::string::npos) << out;
    for (const std::string& line : c.inside) {
      at = out.find(line, at);
      EXPECT_NE(at, std::string::npos) << "missing after the script: " << line << out;
    }
    // The fill-in went on after the script: both values written, the form submitted.
    EXPECT_TRUE(contains(out, "value #username = alice")) << out;
    EXPECT_TRUE(contains(out, "value #password = pw-alice-7Q")) << out;
    EXPECT_TRUE(contains(out, "CanUnload=1")) << "everything went in the end\n" << out;
    agent.stop();
  }
}

}  // namespace
