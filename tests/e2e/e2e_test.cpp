// The product's job end to end: the development browser with the DLL and the development Agent,
// each a process of its own, talking through the real channel and window messages. A page is
// recognised at activation, the Agent's fill-in request brings the data notice and the page is
// filled and submitted; an unknown page is trained, stored by the Agent and recognised on its
// next activation; a password-change page is announced; a quick link fills the profile it
// names; the Agent's version turns the component off and on; data for another document fills
// nothing; and no credential reaches a trace file.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "testing/dev_installation_win32.h"
#include "testing/templates_folder_win32.h"
#include "tools/dev-agent/dev_agent_process.h"
#include "tools/dev-browser/dev_browser_run.h"
#include "tracecat/trace_reader.h"

namespace {

namespace fs = std::filesystem;
using qvtest::windows_path;

std::string narrow_windows_path(const fs::path& p) {
  return platform::wide_to_utf8(windows_path(p.generic_string().c_str()));
}

// A folder of this test's own under the build tree, and one for its manifests below the
// roaming templates directory (where the component reads them), both removed afterwards.
class scratch_t {
 public:
  scratch_t() : manifests_(std::string("e2e_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::path(QV_BINARY_DIR) / "tests" /
            ("e2e_" + std::to_string(::GetCurrentProcessId()) + "_" + info->name());
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::create_directories(root_);
  }
  ~scratch_t() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path path(const std::string& name) const { return root_ / name; }
  std::string win(const std::string& name) const { return narrow_windows_path(path(name)); }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
    return win(name);
  }
  // The manifests folder (or a file in it), and a manifest copied there.
  fs::path manifest_path(const std::string& name = {}) const { return manifests_.path(name); }
  std::string manifests_win(const std::string& name = {}) const { return manifests_.win(name); }
  void copy_manifest(const fs::path& from) const {
    fs::copy_file(from, manifest_path(from.filename().string()), fs::copy_options::overwrite_existing);
  }

 private:
  fs::path root_;
  qvtest::templates_folder_t manifests_;
};

// Registry values a test sets, put back as they were when it ends.
class registry_values_t {
 public:
  registry_values_t(HKEY root, const wchar_t* key, REGSAM view) : root_(root), key_(key), view_(view) {}
  ~registry_values_t() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      platform::win32::unique_hkey k;
      if (::RegOpenKeyExW(root_, key_.c_str(), 0, KEY_SET_VALUE | view_, k.put()) != ERROR_SUCCESS) continue;
      if (it->existed)
        ::RegSetValueExW(k.get(), it->name.c_str(), 0, it->type, it->data.data(), DWORD(it->data.size()));
      else
        ::RegDeleteValueW(k.get(), it->name.c_str());
    }
  }
  registry_values_t(const registry_values_t&) = delete;
  registry_values_t& operator=(const registry_values_t&) = delete;

  bool set(const std::wstring& name, DWORD type, const void* data, DWORD size) {
    platform::win32::unique_hkey k;
    if (::RegCreateKeyExW(root_, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view_, nullptr, k.put(), nullptr) !=
        ERROR_SUCCESS)
      return false;
    saved_t old;
    old.name = name;
    DWORD old_size = 0;
    if (::RegQueryValueExW(k.get(), name.c_str(), nullptr, &old.type, nullptr, &old_size) == ERROR_SUCCESS) {
      old.existed = true;
      old.data.resize(old_size);
      ::RegQueryValueExW(k.get(), name.c_str(), nullptr, &old.type, old.data.data(), &old_size);
    }
    saved_.push_back(std::move(old));
    return ::RegSetValueExW(k.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
  }
  bool set_text(const std::wstring& name, const std::wstring& value) {
    return set(name, REG_SZ, value.c_str(), DWORD((value.size() + 1) * sizeof(wchar_t)));
  }
  bool set_dword(const std::wstring& name, DWORD value) { return set(name, REG_DWORD, &value, sizeof value); }

 private:
  struct saved_t {
    std::wstring name;
    bool existed = false;
    DWORD type = 0;
    std::vector<BYTE> data;
  };
  HKEY root_;
  std::wstring key_;
  REGSAM view_;
  std::vector<saved_t> saved_;
};

const fs::path kPages = fs::path(QV_FIXTURES_DIR) / "pages";
const fs::path kManifests = fs::path(QV_FIXTURES_DIR) / "controls" / "manifests";
constexpr char kTableUrl[] = "https://fixtures.test/table-login.html";

// Test data: two profiles of the table login's manifest, and one tied to none that training
// copies for the manifests it makes.
constexpr char kProfiles[] =
    "profile Table main\n"
    "manifest table-login.xml\n"
    "user|User name|alice\n"
    "pwd|Password|pw-alice-7Q\n"
    "profile Table second\n"
    "manifest table-login.xml\n"
    "user|User name|bob\n"
    "pwd|Password|pw-bob-3K\n"
    "profile Python\n"
    "manifest python-org-login.xml\n"
    "username|User name|dave\n"
    "password|Password|pw-dave-5M\n"
    "profile Trainee\n"
    "username|User name|carol\n"
    "password|Password|pw-carol-9Z\n";

// The browser's start: the announcement to the Agent and its version notice handled.
constexpr char kStart[] =
    "initialize\n"
    "wait-until agent-message 30000\n";

std::string page_step(const std::string& name, const fs::path& snapshot) {
  return "page " + name + " " + narrow_windows_path(snapshot) + "\n";
}

// Each of `lines` appears in `out`, in this order.
::testing::AssertionResult in_order(const std::string& out, const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = out.find(line, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "missing (in order): " << line << "\n--- output:\n" << out;
    at = found + line.size();
  }
  return ::testing::AssertionSuccess();
}

// The "action DOC ..." lines of the output, without the document's name and address.
std::vector<std::string> actions_of(const std::string& out, const std::string& doc) {
  std::vector<std::string> lines;
  const std::string prefix = "action " + doc + " [";
  std::size_t at = 0;
  while ((at = out.find(prefix, at)) != std::string::npos) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    lines.push_back(line.substr(line.find("] ") + 2));
    at = end;
  }
  return lines;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Whether any line starts with `start`.
bool has_prefix(const std::vector<std::string>& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// The value the document's root carries for an attribute, as "attr DOC NAME=" printed it.
std::string attr_of(const std::string& out, const std::string& doc, const std::string& name) {
  const std::string key = "attr " + doc + " " + name + "=";
  const std::size_t at = out.find(key);
  if (at == std::string::npos) return "(not printed)";
  const std::size_t start = at + key.size();
  return out.substr(start, out.find('\n', start) - start);
}

std::vector<nlohmann::json> transfers_with_code(const qvtest::dev_agent_t& agent, int code) {
  std::vector<nlohmann::json> out;
  for (auto& t : agent.entries("transfer"))
    if (t.value("code", -1) == code) out.push_back(t);
  return out;
}

std::vector<nlohmann::json> notices(const qvtest::dev_agent_t& agent, int notice) {
  std::vector<nlohmann::json> out;
  for (auto& n : agent.entries("notice"))
    if (n.value("notice", -1) == notice) out.push_back(n);
  return out;
}

// A recognised page: the Agent's fill-in request goes out as block code 1 for the recognised
// manifest, the data notice comes back and the page is filled with the profile and submitted.
void fill_recognised(const fs::path& snapshot, const fs::path& manifest, const std::string& user_field,
                     const std::string& user, const std::string& password_field, const std::string& password,
                     const std::string& profile) {
  scratch_t scratch;
  scratch.copy_manifest(manifest);
  const std::string profiles = scratch.write("profiles.txt", kProfiles);
  qvtest::dev_agent_t agent({"--profiles", profiles, "--manifests", scratch.manifests_win()});
  ASSERT_TRUE(agent.started()) << agent.problem();

  DWORD exit_code = 99;
  const std::string out = qvtest::run_dev_browser(std::string(kStart) + page_step("a", snapshot) +
                                                      "activate a\n"
                                                      "actions a\n"
                                                      "attr a qvffagent_docid\n"
                                                      "agent-action checklogin\n"
                                                      "agent-action dofillin 20000\n"
                                                      "wait-until action a 20000\n"
                                                      "wait 1000\n"
                                                      "actions a\n"
                                                      "value a " + user_field.substr(1) + "\n"
                                                      "value a " + password_field.substr(1) + "\n"
                                                      "uninitialize\n",
                                                  exit_code);
  EXPECT_EQ(exit_code, 0u) << out;
  EXPECT_TRUE(in_order(out, {"reply WM_QV_FBVIEW_CHECKLOGONREPLY code=62 window=browser",
                             "reply WM_QV_FBVIEW_FILLINREPLY code=50 window=browser", "agent-action dofillin replied",
                             "wait-until action a happened",
                             "value a " + user_field.substr(1) + " value=" + user + " ",
                             "value a " + password_field.substr(1) + " value=" + password + " "}));
  const auto actions = actions_of(out, "a");
  EXPECT_TRUE(has(actions, "value " + user_field + " = " + user)) << out;
  EXPECT_TRUE(has(actions, "value " + password_field + " = " + password)) << out;
  EXPECT_TRUE(has_prefix(actions, "click ") || has_prefix(actions, "dispatch keydown")) << "not submitted\n" << out;

  // The request named the recognised manifest by its full name, and the answer echoed the
  // document's ID as its request ID.
  const auto requests = transfers_with_code(agent, 1);
  ASSERT_EQ(requests.size(), 1u) << out;
  const auto& decoded = requests[0]["block"]["decoded"];
  EXPECT_EQ(decoded.value("manifestfilename", ""), scratch.manifests_win(manifest.filename().string()));
  EXPECT_EQ(decoded.value("profileindex", 0), -1);
  const auto data = notices(agent, 4);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0]["profile_name"], profile);
  char id[16];
  std::snprintf(id, sizeof id, "%x", data[0]["requestID"].get<unsigned>());
  EXPECT_EQ(attr_of(out, "a", "qvffagent_docid"), id);
  EXPECT_EQ(agent.stop(), 0u);
}

TEST(EndToEnd, ARecognisedFixturePageIsFilledAndSubmittedOnTheAgentsRequest) {
  fill_recognised(kPages / "table-login.xml", kManifests / "table-login.xml", "#username", "alice", "#password",
                  "pw-alice-7Q", "Table main");
}

TEST(EndToEnd, ARecognisedRealPageIsFilledAndSubmittedOnTheAgentsRequest) {
  const fs::path snapshot = fs::path(QV_E2E_SNAPSHOTS) / "25-python-org-login.xml";
  if (!fs::exists(snapshot)) GTEST_SKIP() << "no corpus snapshot at " << snapshot.string();
  fill_recognised(snapshot, fs::path(QV_SOURCE_DIR) / "tests/e2e/manifests/python-org-login.xml", "#id_login", "dave",
                  "#id_password", "pw-dave-5M", "Python");
}

// Training: an unknown page sends block code 2 with the new manifest; the Agent stores it,
// republishes its table, tells the component, and the data it sends fills the page; a fresh
// document of the same page is then recognised and filled on the Agent's request.
void train_then_fill(const fs::path& snapshot, const std::string& url, const std::string& user_field,
                     const std::string& password_field) {
  scratch_t scratch;
  const std::string profiles = scratch.write("profiles.txt", kProfiles);
  qvtest::dev_agent_t agent(
      {"--profiles", profiles, "--manifests", scratch.manifests_win(), "--train-profile", "Trainee"});
  ASSERT_TRUE(agent.started()) << agent.problem();

  DWORD exit_code = 99;
  const std::string out = qvtest::run_dev_browser(std::string(kStart) + page_step("a", snapshot) +
                                                      "activate a\n"
                                                      "actions a\n"
                                                      "agent-action checklogin\n"
                                                      "agent-action starttraining\n"
                                                      "wait-until action a 20000\n"
                                                      "wait 1000\n"
                                                      "actions a\n"
                                                      "unload a\n"
                                                      "forget a\n" +
                                                      page_step("b", snapshot) +
                                                      "load b\n"
                                                      "activate b\n"
                                                      "actions b\n"
                                                      "agent-action checklogin\n"
                                                      "agent-action dofillin 20000\n"
                                                      "wait-until action b 20000\n"
                                                      "wait 1000\n"
                                                      "actions b\n"
                                                      "uninitialize\n",
                                                  exit_code);
  EXPECT_EQ(exit_code, 0u) << out;
  EXPECT_TRUE(in_order(out, {"reply WM_QV_FBVIEW_CHECKLOGONREPLY code=60", "agent-action starttraining handled",
                             "actions a end", "reply WM_QV_FBVIEW_CHECKLOGONREPLY code=62",
                             "reply WM_QV_FBVIEW_FILLINREPLY code=50", "actions b end"}));

  const auto trained = agent.entries("trained");
  ASSERT_EQ(trained.size(), 1u) << out;
  EXPECT_EQ(trained[0]["stored"], true) << trained[0].dump();
  EXPECT_EQ(trained[0]["profile"], "Trainee");
  const fs::path stored = scratch.manifest_path("trained-1.xml");
  ASSERT_TRUE(fs::exists(stored));
  const auto xml = platform::read_file(stored);
  ASSERT_TRUE(xml);
  EXPECT_NE(xml->find("<manifest"), std::string::npos);
  EXPECT_NE(xml->find(url), std::string::npos) << "the manifest names the page's address";
  const auto created = transfers_with_code(agent, 2);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["block"]["decoded"].value("domainmanifestnames", "?"), "") << "nothing was known of the site";
  ASSERT_FALSE(agent.entries("action_request").empty());
  EXPECT_EQ(agent.entries("action_request")[0]["name"], "cacheupdated");

  for (const char* doc : {"a", "b"}) {
    SCOPED_TRACE(doc);
    const auto actions = actions_of(out, doc);
    EXPECT_TRUE(has(actions, "value " + user_field + " = carol")) << out;
    EXPECT_TRUE(has(actions, "value " + password_field + " = pw-carol-9Z")) << out;
  }
  const auto requests = transfers_with_code(agent, 1);
  ASSERT_EQ(requests.size(), 1u) << "the second document asked for its data\n" << out;
  EXPECT_NE(requests[0]["block"]["decoded"].value("manifestfilename", "").find("trained-1.xml"), std::string::npos);
  EXPECT_EQ(agent.stop(), 0u);
}

TEST(EndToEnd, AnUnknownFixturePageIsTrainedStoredRecognisedAndFilled) {
  train_then_fill(kPages / "table-login.xml", kTableUrl, "#username", "#password");
}

TEST(EndToEnd, AnUnknownRealPageIsTrainedStoredRecognisedAndFilled) {
  const fs::path snapshot = fs::path(QV_E2E_SNAPSHOTS) / "25-python-org-login.xml";
  if (!fs::exists(snapshot)) GTEST_SKIP() << "no corpus snapshot at " << snapshot.string();
  train_then_fill(snapshot, "https://www.python.org/accounts/login/", "#id_login", "#id_password");
}

// A page with three password fields of a site whose manifests are known but none of which
// recognises it: training announces a password change with the names of those manifests.
TEST(EndToEnd, APasswordChangePageSendsTheSitesManifestNames) {
  scratch_t scratch;
  scratch.copy_manifest(kManifests / "table-login.xml");
  qvtest::dev_agent_t agent({"--manifests", scratch.manifests_win()});
  ASSERT_TRUE(agent.started()) << agent.problem();
  DWORD exit_code = 99;
  const std::string out = qvtest::run_dev_browser(std::string(kStart) + page_step("c", kPages / "change-password.xml") +
                                                      "activate c\n"
                                                      "agent-action starttraining\n"
                                                      "wait-until agent-message 10000\n"
                                                      "actions c\n"
                                                      "uninitialize\n",
                                                  exit_code);
  EXPECT_EQ(exit_code, 0u) << out;
  EXPECT_TRUE(transfers_with_code(agent, 2).empty()) << "no new manifest for a password change";
  const auto changes = agent.wait_for("change_password", 1);
  ASSERT_EQ(changes.size(), 1u) << out;
  ASSERT_EQ(changes[0]["domainmanifestnames"].size(), 1u) << changes[0].dump();
  EXPECT_EQ(changes[0]["domainmanifestnames"][0], scratch.manifests_win("table-login.xml"));
  // The Agent ends the operation it will send no data for, so the page is free again.
  const auto aborted = notices(agent, 1);
  ASSERT_EQ(aborted.size(), 1u);
  EXPECT_EQ(aborted[0]["requestID"], changes[0]["requestID"]);
  EXPECT_FALSE(has_prefix(actions_of(out, "c"), "value ")) << out;
  EXPECT_EQ(agent.stop(), 0u);
}

// A quick link: its number becomes the site's address with the profile ID, the address marks
// the document, and activation asks for that profile's data, which fills the page.
TEST(EndToEnd, AQuickLinkFillsTheProfileItNames) {
  scratch_t scratch;
  scratch.copy_manifest(kManifests / "table-login.xml");
  const std::string profiles = scratch.write("profiles.txt", kProfiles);
  const std::string links = scratch.write("quicklinks.txt",
                                          "[shortcutrecord]\r\n"
                                          "name=Table login\r\n"
                                          "url=" + std::string(kTableUrl) + "\r\n"
                                          "manifest=" + scratch.manifests_win("table-login.xml") + "\r\n"
                                          "profile=1\r\n");
  // The component reads its settings through the settings library of the installation, and
  // believes only an Agent run from there.
  qvtest::dev_installation_t install({QV_DEV_AGENT_PATH, QV_QVOSET_DLL_PATH});
  qvtest::dev_agent_t agent(
      {"--profiles", profiles, "--manifests", scratch.manifests_win(), "--quicklinks", links},
      install.program("dev-agent.exe"));
  ASSERT_TRUE(agent.started()) << agent.problem();

  const std::string profile_link = std::string(kTableUrl) + "?qvprofileid=1";
  DWORD exit_code = 99;
  const std::string out = qvtest::run_dev_browser(std::string(kStart) + page_step("q", kPages / "table-login.xml") +
                                                      "quick-link qvql://links#id=2\n"
                                                      "quick-link qvql://links#id=3\n"
                                                      "profile-link q " + profile_link + "\n"
                                                      "attr q qvffagent_profileid\n"
                                                      "activate q\n"
                                                      "actions q\n"
                                                      "wait-until action q 20000\n"
                                                      "wait 1000\n"
                                                      "actions q\n"
                                                      "attr q qvffagent_profileid\n"
                                                      "uninitialize\n",
                                                  exit_code);
  EXPECT_EQ(exit_code, 0u) << out;
  EXPECT_TRUE(in_order(out, {"QuickLinkToProfileLink.out=" + profile_link + "\n", "QuickLinkToProfileLink.out=\n",
                             "OnProfileLink.out=" + std::string(kTableUrl) + "\n", "OnProfileLink.found=1",
                             "attr q qvffagent_profileid=1\n", "wait-until action q happened",
                             "attr q qvffagent_profileid=\n"}));
  const auto actions = actions_of(out, "q");
  EXPECT_TRUE(has(actions, "value #username = bob")) << out;
  EXPECT_TRUE(has(actions, "value #password = pw-bob-3K")) << out;
  const auto requests = transfers_with_code(agent, 1);
  ASSERT_EQ(requests.size(), 1u) << out;
  EXPECT_EQ(requests[0]["block"]["decoded"].value("profileindex", 0), 1);
  EXPECT_EQ(agent.entries("quicklinks").size(), 1u);
  EXPECT_EQ(agent.stop(), 0u);
}

// The version notice decides whether the component takes documents: one below 0x4300 turns it
// off, and the next announcement's 0x4300 turns it on again.
TEST(EndToEnd, AnAgentBelow0x4300TurnsTheComponentOffAnd0x4300OnAgain) {
  scratch_t scratch;
  scratch.copy_manifest(kManifests / "table-login.xml");
  qvtest::dev_agent_t agent({"--version", "0x42FF,0x4300", "--manifests", scratch.manifests_win()});
  ASSERT_TRUE(agent.started()) << agent.problem();
  DWORD exit_code = 99;
  const std::string out = qvtest::run_dev_browser(std::string(kStart) + page_step("a", kPages / "table-login.xml") +
                                                      "activate a\n"
                                                      "actions a\n"
                                                      "attr a qvffagent_docid\n"
                                                      "uninitialize\n" + kStart +
                                                      "activate a\n"
                                                      "actions a\n"
                                                      "attr a qvffagent_docid\n"
                                                      "uninitialize\n",
                                                  exit_code);
  EXPECT_EQ(exit_code, 0u) << out;
  const auto versions = notices(agent, 2);
  ASSERT_EQ(versions.size(), 2u) << out;
  EXPECT_EQ(versions[0]["version"], 0x42FF);
  EXPECT_EQ(versions[1]["version"], 0x4300);
  const std::size_t first = out.find("attr a qvffagent_docid=");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.compare(first, 24, "attr a qvffagent_docid=\n"), 0) << "off below 0x4300\n" << out;
  const std::size_t second = out.find("attr a qvffagent_docid=", first + 1);
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_NE(out.compare(second, 24, "attr a qvffagent_docid=\n"), 0) << "on again at 0x4300\n" << out;
  EXPECT_EQ(agent.stop(), 0u);
}

// Data whose request ID is not the active document's fills nothing.
TEST(EndToEnd, DataForAnotherDocumentFillsNothing) {
  scratch_t scratch;
  scratch.copy_manifest(kManifests / "table-login.xml");
  const std::string profiles = scratch.write("profiles.txt", kProfiles);
  qvtest::dev_agent_t agent(
      {"--profiles", profiles, "--manifests", scratch.manifests_win(), "--fault", "wrong-request-id"});
  ASSERT_TRUE(agent.started()) << agent.problem();
  DWORD exit_code = 99;
  const std::string out = qvtest::run_dev_browser(std::string(kStart) + page_step("a", kPages / "table-login.xml") +
                                                      "activate a\n"
                                                      "actions a\n"
                                                      "agent-action dofillin 20000\n"
                                                      "wait-until agent-message 10000\n"
                                                      "wait 500\n"
                                                      "actions a\n"
                                                      "value a username\n"
                                                      "uninitialize\n",
                                                  exit_code);
  EXPECT_EQ(exit_code, 0u) << out;
  // The reply to the browser's own window is posted to it while the Agent posts its data: either
  // may come first. Both come before the field is read.
  EXPECT_TRUE(in_order(out, {"reply WM_QV_FBVIEW_FILLINREPLY code=50", "value a username value= checked"}));
  EXPECT_TRUE(in_order(out, {"forwarded WM_QV_AGENT_REQUEST wParam=0x4", "value a username value= checked"}));
  const auto data = notices(agent, 4);
  ASSERT_EQ(data.size(), 1u) << "the data was sent\n" << out;
  EXPECT_FALSE(has_prefix(actions_of(out, "a"), "value ")) << out;
  EXPECT_EQ(agent.stop(), 0u);
}

// With tracing on, a whole fill-in leaves trace files that decode and name the work done, and
// no profile value in any of them.
TEST(EndToEnd, TheTracesOfAFillInHoldNoCredential) {
  scratch_t scratch;
  scratch.copy_manifest(kManifests / "table-login.xml");
  const std::string profiles = scratch.write("profiles.txt", kProfiles);
  fs::create_directories(scratch.path("traces"));
  registry_values_t tracing(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Corvantis\\Tracing", 0);
  ASSERT_TRUE(tracing.set_dword(L"ZemTrace", 1));
  ASSERT_TRUE(tracing.set_dword(L"TraceToFile", 1));
  ASSERT_TRUE(tracing.set_dword(L"NewFileAlways", 1));
  ASSERT_TRUE(tracing.set_text(L"TracePath", platform::utf8_to_wide(scratch.win("traces"))));
  qvtest::dev_agent_t agent({"--profiles", profiles, "--manifests", scratch.manifests_win()});
  ASSERT_TRUE(agent.started()) << agent.problem();
  DWORD exit_code = 99;
  const std::string out = qvtest::run_dev_browser(std::string(kStart) + page_step("a", kPages / "table-login.xml") +
                                                      "activate a\n"
                                                      "actions a\n"
                                                      "agent-action dofillin 20000\n"
                                                      "wait-until action a 20000\n"
                                                      "wait 1000\n"
                                                      "actions a\n"
                                                      "uninitialize\n",
                                                  exit_code);
  EXPECT_EQ(exit_code, 0u) << out;
  ASSERT_TRUE(has(actions_of(out, "a"), "value #password = pw-alice-7Q")) << "the fill-in did not happen\n" << out;
  EXPECT_EQ(agent.stop(), 0u);

  std::string all;
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(scratch.path("traces"))) {
    if (entry.path().extension() != ".trc3") continue;
    ++files;
    const auto bytes = platform::read_file(entry.path());
    ASSERT_TRUE(bytes);
    const auto decoded = tracecat::read_trace(*bytes);
    ASSERT_EQ(decoded.status, tracecat::read_status_t::ok) << entry.path().string() << ": " << decoded.error;
    for (const auto& r : decoded.records) all += tracecat::format_record(r) + "\n";
    EXPECT_EQ(bytes->find("pw-alice-7Q"), std::string::npos) << entry.path().string();
  }
  ASSERT_GT(files, 0u) << "no trace file was written";
  EXPECT_NE(all.find("QVIntrn::onsenddata"), std::string::npos) << "the data notice was traced";
  for (const char* secret : {"pw-alice-7Q", "pw-bob-3K", "pw-dave-5M", "pw-carol-9Z"}) {
    SCOPED_TRACE(secret);
    EXPECT_EQ(all.find(secret), std::string::npos) << "a credential in the decoded traces";
  }
}

}  // namespace
