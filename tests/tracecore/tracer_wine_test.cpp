// The Win32 tracer under Wine: the DLL's exports called through GetProcAddress, its trace file
// decoded with tracecat's reader, the registry rules, the refresh with its mode switch, expiry,
// the console output and the record mutex. Every test here uses the shared tracing key, so the
// program's tests run one at a time and leave the key as they found it (absent).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/utf.h"
#include "platform/win32_raii.h"
#include "tracecat/trace_reader.h"
#include "tracecore/console_output_win32.h"
#include "tracecore/realtracer.h"
#include "tracecore/record_mutex_win32.h"
#include "tracecore/trace.h"
#include "tracecore/trace_registry_win32.h"
#include "testing/windows_path.h"

using namespace tracecore;
using platform::win32::unique_hkey;
using platform::win32::unique_module;

namespace {

// The module name this program's tracers are given; trace file names and the record mutex's tests
// use it.
constexpr const wchar_t* kOurModule = L"tracer_wine_test.exe";
// The key under HKEY_LOCAL_MACHINE that holds the PendingFileRenameOperations value.
constexpr const wchar_t* kPendingKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";

std::wstring dll_path() { return qvtest::windows_path(QV_DLL_PATH); }

// The result is ignored, so deleting a key that is absent is harmless; clean() relies on this.
void delete_tree(const wchar_t* path) { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, path); }

// Opens or creates the key with full access. On failure the EXPECT records it and an empty handle
// is returned.
unique_hkey create_key(const wchar_t* path) {
  unique_hkey k;
  EXPECT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
            ERROR_SUCCESS);
  return k;
}

// ASSERT inside a void helper returns only from the helper, so the calling test goes on after a
// failed write.
void set_dword(const wchar_t* path, const wchar_t* name, DWORD v) {
  auto k = create_key(path);
  ASSERT_EQ(::RegSetValueExW(k.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v),
            ERROR_SUCCESS);
}

// The size counts the terminating null: "4.3.0" is 5 characters, so 6 wchar_t, or 12 bytes.
void set_string(const wchar_t* path, const wchar_t* name, const std::wstring& v) {
  auto k = create_key(path);
  ASSERT_EQ(::RegSetValueExW(k.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                             DWORD((v.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// Returns nullopt when the key cannot be opened; otherwise it returns whatever
// registry::read_dword reports for the value.
std::optional<DWORD> get_dword(const wchar_t* path, const wchar_t* name) {
  unique_hkey k;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, k.put()) != ERROR_SUCCESS) return std::nullopt;
  return registry::read_dword(k.get(), name);
}

// The files waiting for deletion at the next restart, and a way to take ours out again.
std::vector<std::wstring> pending_deletions() {
  unique_hkey k;
  std::vector<std::wstring> out;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPendingKey, 0, KEY_READ, k.put()) != ERROR_SUCCESS) return out;
  DWORD type = 0, size = 0;
  if (::RegQueryValueExW(k.get(), L"PendingFileRenameOperations", nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return out;
  // The first query only learns the size. One extra zeroed wchar_t makes the data end in a null
  // even if it was stored without one.
  std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
  if (::RegQueryValueExW(k.get(), L"PendingFileRenameOperations", nullptr, &type,
                         reinterpret_cast<BYTE*>(buf.data()), &size) != ERROR_SUCCESS)
    return out;
  // Pairs of source and target; a deletion has an empty target, so empty strings are data here.
  std::vector<std::wstring> strings;
  std::wstring current;
  // Splits at every null. Characters after the last null are never pushed, and trailing
  // terminators become empty strings.
  for (std::size_t i = 0; i < size / sizeof(wchar_t); ++i) {
    if (buf[i] == L'\0') {
      strings.push_back(current);
      current.clear();
    } else {
      current.push_back(buf[i]);
    }
  }
  // Reads the strings in pairs. For "a", "", "b", "c", "" the pairs are (a, "") and (b, c), so
  // only "a" counts as a deletion and b→c is a rename.
  for (std::size_t i = 0; i + 1 < strings.size(); i += 2)
    if (!strings[i].empty() && strings[i + 1].empty()) out.push_back(strings[i]);
  return out;
}

// Deletes the whole value, not only the entries these tests caused.
void forget_pending_deletions() {
  unique_hkey k;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPendingKey, 0, KEY_SET_VALUE, k.put()) == ERROR_SUCCESS)
    ::RegDeleteValueW(k.get(), L"PendingFileRenameOperations");
}

// Each test starts and ends with the tracing, products and policies keys removed. Each test also
// gets its own temporary directory, named after the process id and the test's name, so no test
// reads another's files.
class Tracing : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleans first as well, in case an earlier run left keys behind.
    clean();
    wchar_t tmp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH, tmp);
    dir_ = std::filesystem::path(tmp) /
           (L"qv-tracer-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            platform::utf8_to_wide(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // The process-wide tracer that some tests arm is released before the keys and the directory
    // go.
    release_process_tracer();
    clean();
    std::error_code ec;
    // The error_code overload keeps a file that cannot be removed from throwing out of TearDown.
    std::filesystem::remove_all(dir_, ec);
  }
  static void clean() {
    delete_tree(registry::tracing_key);
    delete_tree(registry::products_key);
    delete_tree(registry::policies_key);
  }
  // ZemTrace 1 turns tracing on, and TracePath sends the files into this test's directory.
  void trace_into_dir() {
    set_dword(registry::tracing_key, L"ZemTrace", 1);
    set_string(registry::tracing_key, L"TracePath", dir_.wstring());
  }
  // Builds the file name the tracer is expected to use: for module X in session 1 with pid 77 it
  // is "0.zem_X.1.77.trc3". Tests pass 0 as the pid where NewFileAlways is 0, and the process's
  // own id otherwise.
  std::filesystem::path own_file(const std::wstring& module, DWORD pid) const {
    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    return dir_ / (L"0.zem_" + module + L"." + std::to_wstring(session) + L"." + std::to_wstring(pid) + L".trc3");
  }
  // A missing file fails the EXPECT and is read as empty bytes, which the reader reports as
  // not_a_trace_file, so the caller's status check fails too.
  static tracecat::trace_file_t decode(const std::filesystem::path& p) {
    auto bytes = platform::read_file(p);
    EXPECT_TRUE(bytes.has_value()) << p.string();
    return tracecat::read_trace(bytes.value_or(""));
  }
  // Returns the first record whose text contains `part`, or nullptr.
  static const tracecat::record_t* find_text(const tracecat::trace_file_t& f, std::string_view part) {
    for (auto& r : f.records)
      if (r.text.find(part) != std::string::npos) return &r;
    return nullptr;
  }
  std::filesystem::path dir_;
};

// The loaded DLL and its three exports. unique_module frees the library when the struct goes out
// of scope, which is when the DLL's tracer closes its file.
struct dll_t {
  using version_fn = int (*)();
  using info_fn = const char* (*)();
  using set_fn = int (*)(const char*);
  unique_module module;
  version_fn version = nullptr;
  info_fn info = nullptr;
  set_fn set = nullptr;

  void load() {
    module.reset(::LoadLibraryW(dll_path().c_str()));
    ASSERT_TRUE(module) << "LoadLibraryW failed: " << ::GetLastError();
    // The detour through void* turns GetProcAddress's result into the typed function pointer.
    version = reinterpret_cast<version_fn>(reinterpret_cast<void*>(::GetProcAddress(module.get(), "get_lastknownversion")));
    info = reinterpret_cast<info_fn>(reinterpret_cast<void*>(::GetProcAddress(module.get(), "gettraceinfo")));
    set = reinterpret_cast<set_fn>(reinterpret_cast<void*>(::GetProcAddress(module.get(), "settraceinfo")));
    // Any missing export fails the load; callers wrap load() in ASSERT_NO_FATAL_FAILURE so that
    // the test stops there.
    ASSERT_TRUE(version && info && set);
  }
};

}  // namespace

TEST_F(Tracing, ExportsAnswerAConfigurationTool) {
  dll_t dll;
  ASSERT_NO_FATAL_FAILURE(dll.load());
  EXPECT_EQ(dll.version(), 200);
  std::string info = dll.info();
  EXPECT_EQ(info.rfind("..#qvffcli#..", 0), 0u) << info;
  EXPECT_NE(info.find("0x00800000=IE: detection"), std::string::npos) << info;
  EXPECT_NE(info.find("0x40000000=as usual no: MDI calls"), std::string::npos) << info;

  // The steps run in order, and each starts from the mask the previous one stored. "trace all"
  // stores every bit, "restore" brings back 0x01800000, and "all=0x1" stores 0. Another
  // component's name and a null text return 0 and leave the value alone. A category named by its
  // info text sets that category's bit.
  struct { const char* text; int result; std::optional<DWORD> stored; } steps[] = {
      {"qvffcli=0x00800000|IE: form match", 0x01800000, 0x01800000},
      {"all=trace all", -1, 0xFFFFFFFF},
      {"all=restore to the point befere last set", -1, 0x01800000},
      {"all=0x1", -1, 0},
      {"other=0x2", 0, 0},
      {nullptr, 0, 0},
      {"..#qvffcli#..=as usual no: show balloon", 0x10000000, 0x10000000},
  };
  // The stored value is read after every step, so reordering the table changes what each step
  // expects.
  for (auto& s : steps) {
    EXPECT_EQ(dll.set(s.text), s.result) << (s.text ? s.text : "(null)");
    EXPECT_EQ(get_dword(registry::tracing_key, L"zem_qvffcli"), s.stored) << (s.text ? s.text : "(null)");
  }
}

TEST_F(Tracing, DllTracesIntoADecodableFile) {
  trace_into_dir();
  // A product key with a Version value; the header reports it as "Product: Agent; Version: 4.3.0".
  set_string(L"SOFTWARE\\Corvantis\\Products\\Agent", L"Version", L"4.3.0");
  // A product key with no Version value, which the header reports as an error instead of a
  // version.
  create_key(L"SOFTWARE\\Corvantis\\Products\\Vault");
  // NetworkSupport 0 appears in the header as "installation: LOCAL".
  set_dword(registry::policies_key, L"NetworkSupport", 0);
  {
    dll_t dll;
    ASSERT_NO_FATAL_FAILURE(dll.load());
    EXPECT_EQ(dll.set("qvffcli=0x00800000"), 0x00800000);
    EXPECT_NE(dll.info(), nullptr);
  }  // FreeLibrary: the DLL's tracer closes its file
  // The DLL writes under its own module name and this process's id, because NewFileAlways is not
  // set here.
  auto f = decode(own_file(L"MozillaQVAgentClient.dll", ::GetCurrentProcessId()));
  ASSERT_EQ(f.status, tracecat::read_status_t::ok) << f.error;
  auto& h = f.header_lines;
  // Eleven header lines, the last a date and time as long as "03/10/2024 12:00:00.000".
  ASSERT_EQ(h.size(), 11u);
  EXPECT_EQ(h[0], "trace3");
  EXPECT_EQ(h[1].rfind("Compiled: ", 0), 0u) << h[1];
  EXPECT_EQ(h[2].rfind("OS: ", 0), 0u) << h[2];
  EXPECT_EQ(h[3].rfind("ServicePack: ", 0), 0u) << h[3];
  EXPECT_GT(h[4].size(), std::string("Machine name: ").size()) << h[4];
  EXPECT_EQ(h[5], "Trace Ver: 3.0.2");
  EXPECT_EQ(h[6], "FileVersion: 2.4.3.0");
  EXPECT_EQ(h[7], "Product: Agent; Version: 4.3.0");
  EXPECT_EQ(h[8], "Product: Vault; Version: ERROR(0x2)");
  EXPECT_EQ(h[9], "installation: LOCAL");
  EXPECT_EQ(h[10].size(), std::string("03/10/2024 12:00:00.000").size()) << h[10];

  // The records open with a date record and a time record. The mask message is logged by
  // settraceinfo on this thread.
  ASSERT_GE(f.records.size(), 3u);
  EXPECT_EQ(f.records[0].kind, 't');
  EXPECT_EQ(f.records[1].kind, 'T');
  auto* mask = find_text(f, "mask 0x00800000 (was 0x00000000)");
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->kind, 'U');
  EXPECT_EQ(mask->function, "settraceinfo");
  EXPECT_EQ(mask->thread, ::GetCurrentThreadId());
  int leaves = 0;
  // Each export's call leaves exactly one '<' record; a bool adds as 0 or 1.
  for (auto& r : f.records) leaves += r.kind == '<' && (r.function == "settraceinfo" || r.function == "gettraceinfo");
  EXPECT_EQ(leaves, 2);
}

namespace {

// Two writers of one file in turn: this program's tracer, the DLL's (which opens the file on its
// own, as another process would), then the program again.
void trace_program_dll_program() {
  { QV_SCOPE("program"); QV_TRACE("from the program"); }
  {
    dll_t dll;
    ASSERT_NO_FATAL_FAILURE(dll.load());
    EXPECT_EQ(dll.set("qvffcli=0x8"), 8);
  }
  { QV_SCOPE("program"); QV_TRACE("program again"); }
  // Turns this program's output off before the shared file is read.
  set_output(nullptr, mode_nowhere);
}

// The file holds the three writers' records in the order they were written.
template <class File>
void expect_program_dll_program(const File& f) {
  // Keeps only 'U' records, as "function: text", so that enter, leave and time records do not
  // affect the comparison.
  std::vector<std::string> texts;
  for (auto& r : f.records)
    if (r.kind == 'U') texts.push_back(r.function + ": " + r.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"program: from the program",
                                             "settraceinfo: mask 0x00000008 (was 0x00000000)",
                                             "program: program again"}));
}

}  // namespace

TEST_F(Tracing, SharedFileTakesRecordsFromSeveralWriters) {
  // This program's tracer and the DLL's append to the same shared file through their own
  // handles: every record must land at the end, after the other writer's.
  trace_into_dir();
  // NewFileAlways 0 puts the tracer in append mode, and the file name carries pid 0 instead of the
  // process id.
  set_dword(registry::tracing_key, L"NewFileAlways", 0);
  // Uses the DLL's module name so that both writers pick the same file.
  realtracer_t t({L"MozillaQVAgentClient.dll", 30000});
  ASSERT_EQ(t.mode(), mode_file_append);
  ASSERT_NO_FATAL_FAILURE(trace_program_dll_program());
  auto f = decode(own_file(L"MozillaQVAgentClient.dll", 0));
  ASSERT_EQ(f.status, tracecat::read_status_t::ok) << f.error;
  expect_program_dll_program(f);
}

TEST_F(Tracing, RegistryRulesSelectTheMode) {
  // Each case gives the TraceToFile value, whether ComponentsNOT names the component, whether
  // Components lists it, and the expected mode. A listing wins over an exclusion, and TraceToFile
  // 9 turns output off. The value names differ only in case.
  struct { DWORD to_file; bool excluded, listed; int mode; } cases[] = {
      {3, false, false, mode_console},
      {4, false, false, mode_console},  // no debugger attached
      {3, true, false, mode_nowhere},
      {3, true, true, mode_console},
      {9, false, false, mode_nowhere},
  };
  for (auto& c : cases) {
    // The keys from the previous case are removed so that an exclusion or listing does not carry
    // over.
    clean();
    trace_into_dir();
    set_dword(registry::tracing_key, L"TraceToFile", c.to_file);
    if (c.excluded) set_dword(L"SOFTWARE\\Corvantis\\Tracing\\ComponentsNOT", L"QVFFCLI", 1);
    if (c.listed) set_dword(L"SOFTWARE\\Corvantis\\Tracing\\Components", L"qvffcli", 1);
    // Each case constructs a tracer; its mode also becomes current_mode() and decides on().
    realtracer_t t({kOurModule, 30000});
    EXPECT_EQ(t.mode(), c.mode) << c.to_file << c.excluded << c.listed;
    EXPECT_EQ(current_mode(), c.mode);
    EXPECT_EQ(on(), c.mode != mode_nowhere);
  }
}

TEST_F(Tracing, SettingsChangeTakesEffectAfterTheRefreshPeriod) {
  set_string(registry::tracing_key, L"TracePath", dir_.wstring());
  // A refresh period of 300 ms. No tracer exists yet: the first scope's enter creates it.
  arm_process_tracer({kOurModule, 300});
  { QV_SCOPE("first"); QV_TRACE("before"); }
  ASSERT_NE(process_tracer(), nullptr) << "created by the first enter()";
  // ZemTrace is not set yet, so the first settings read gives no output.
  EXPECT_EQ(process_tracer()->mode(), mode_nowhere);

  set_dword(registry::tracing_key, L"ZemTrace", 1);
  set_dword(registry::tracing_key, L"NewFileAlways", 0);
  // The category mask allows only cat_cache, so the cat_formmatch message below is not written.
  set_dword(registry::tracing_key, L"zem_qvffcli", cat_cache);
  { QV_SCOPE("early"); QV_TRACE("still off"); }
  // These settings were written within the 300 ms period, so they are not read yet.
  EXPECT_EQ(process_tracer()->mode(), mode_nowhere) << "the period has not passed";

  // Sleeping 400 ms, longer than the 300 ms period, makes the next enter refresh the settings and
  // switch to append mode.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  {
    QV_SCOPE("Mozilla::OnLoad");
    QV_TRACE("after switch");
    QV_TRACE_CAT(cat_cache, "cache detail");
    QV_TRACE_CAT(cat_formmatch, "match detail");
  }
  EXPECT_EQ(process_tracer()->mode(), mode_file_append);

  // TraceToFile 7 turns output off once the next refresh has read it.
  set_dword(registry::tracing_key, L"TraceToFile", 7);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  { QV_SCOPE("late"); QV_TRACE("after off"); }
  EXPECT_EQ(process_tracer()->mode(), mode_nowhere);
  EXPECT_FALSE(on());

  // Pid 0 in the name, because NewFileAlways 0 selects the shared file.
  auto f = decode(own_file(kOurModule, 0));
  ASSERT_EQ(f.status, tracecat::read_status_t::ok) << f.error;
  EXPECT_EQ(find_text(f, "before"), nullptr);
  EXPECT_EQ(find_text(f, "still off"), nullptr);
  EXPECT_EQ(find_text(f, "after off"), nullptr);
  EXPECT_EQ(find_text(f, "match detail"), nullptr);
  ASSERT_NE(find_text(f, "cache detail"), nullptr) << "the category mask is read with the settings";
  auto* r = find_text(f, "after switch");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->function, "Mozilla::OnLoad");
}

TEST_F(Tracing, ExpiredSwitchIsDeletedAndTraceFilesMarked) {
  forget_pending_deletions();
  // Two files of this module, with different sessions and pids, and one of another module; the
  // expiry must mark both of ours and leave the other.
  std::filesystem::path ours1 = dir_ / L"0.zem_tracer_wine_test.exe.1.77.trc3";
  std::filesystem::path ours2 = dir_ / L"0.zem_tracer_wine_test.exe.0.0.trc3";
  std::filesystem::path other = dir_ / L"0.zem_Other.dll.0.0.trc3";
  for (auto& p : {ours1, ours2, other}) {
    std::FILE* fp = _wfopen(p.c_str(), L"wb");
    ASSERT_NE(fp, nullptr);
    std::fclose(fp);
  }
  set_string(registry::tracing_key, L"TracePath", dir_.wstring());

  // A switch that lasts until tomorrow stays.
  set_dword(registry::tracing_key, L"ZemTrace", DWORD(std::time(nullptr) + 2 * 86400));
  {
    // A ZemTrace value two days after the current time is read as an expiry in seconds that has
    // not passed, so tracing goes on with a new file.
    realtracer_t t({kOurModule, 30000});
    EXPECT_EQ(t.mode(), mode_file_new);
    EXPECT_FALSE(t.expire());
  }
  EXPECT_TRUE(get_dword(registry::tracing_key, L"ZemTrace").has_value());
  std::error_code ec;
  // Removes the file this tracer just made, leaving only the three files created above.
  std::filesystem::remove(own_file(kOurModule, ::GetCurrentProcessId()), ec);

  // One that ended yesterday goes, and the files are marked.
  set_dword(registry::tracing_key, L"ZemTrace", DWORD(std::time(nullptr) - 86400));
  {
    // A ZemTrace value one day in the past: the tracer gives no output, deletes the switch and
    // queues this module's trace files for deletion at restart.
    realtracer_t t({kOurModule, 30000});
    EXPECT_EQ(t.mode(), mode_nowhere);
  }
  EXPECT_FALSE(get_dword(registry::tracing_key, L"ZemTrace").has_value());
  auto pending = pending_deletions();
  forget_pending_deletions();
  // Compares the part after the last backslash with the file name, ignoring ASCII case, so any
  // prefix on the queued path does not matter.
  auto marked = [&](const std::filesystem::path& p) {
    for (auto& s : pending)
      if (platform::iequals_ascii(platform::wide_to_utf8(s).substr(s.rfind(L'\\') + 1),
                                  p.filename().string()))
        return true;
    return false;
  };
  EXPECT_TRUE(marked(ours1));
  EXPECT_TRUE(marked(ours2));
  EXPECT_FALSE(marked(other));

  // Nothing left to expire.
  realtracer_t t({kOurModule, 30000});
  // With the switch gone, nothing is left to expire.
  EXPECT_FALSE(t.expire());
}

TEST_F(Tracing, FileNameValueNamesTheFile) {
  trace_into_dir();
  set_string(registry::tracing_key, L"FileName", L"named.trc3");
  realtracer_t t({kOurModule, 30000});
  // FileName replaces the generated name inside TracePath.
  EXPECT_EQ(t.tracefile_path(true), dir_ / L"named.trc3");
  { QV_SCOPE("named"); QV_TRACE("into the named file"); }
  set_output(nullptr, mode_nowhere);
  auto f = decode(dir_ / L"named.trc3");
  ASSERT_EQ(f.status, tracecat::read_status_t::ok) << f.error;
  EXPECT_NE(find_text(f, "into the named file"), nullptr);
}

TEST_F(Tracing, RecordMutexIsNamedAfterTheProcess) {
  trace_into_dir();
  realtracer_t t({kOurModule, 30000});
  std::wstring name = record_mutex_name(::GetCurrentProcessId());
  wchar_t expected[64];
  // The expected name is "Global\\QVMAX_tracemutex_" plus the pid in at least four uppercase hex
  // digits; for pid 0x1A that is "..._001A".
  std::swprintf(expected, 64, L"Global\\QVMAX_tracemutex_%04X", unsigned(::GetCurrentProcessId()));
  EXPECT_EQ(name, expected);
  // Opening by name works only while a handle to the mutex is open; the tracer `t` holds one.
  platform::win32::unique_handle m(::OpenMutexW(SYNCHRONIZE | READ_CONTROL, FALSE, name.c_str()));
  ASSERT_TRUE(m) << "the tracer holds its record mutex";

  // The first call, with no buffer, only learns the size, so its failure result is ignored.
  DWORD size = 0;
  ::GetKernelObjectSecurity(m.get(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> sd(size);
  ASSERT_TRUE(::GetKernelObjectSecurity(m.get(), DACL_SECURITY_INFORMATION, sd.data(), size, &size));
  BOOL present = FALSE, defaulted = FALSE;
  ACL* acl = nullptr;
  ASSERT_TRUE(::GetSecurityDescriptorDacl(sd.data(), &present, &acl, &defaulted));
  ASSERT_TRUE(present && acl);
  // Only the user the process runs as and the system: another user's process must not be able
  // to hold it.
  platform::win32::unique_handle token;
  ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()));
  DWORD user_size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &user_size);
  std::vector<BYTE> user(user_size);
  ASSERT_TRUE(::GetTokenInformation(token.get(), TokenUser, user.data(), user_size, &user_size));
  PSID user_sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  // Exactly two entries are allowed: the process's user first, then LocalSystem. None may be for
  // authenticated users, built-in users or everyone.
  ASSERT_EQ(acl->AceCount, 2);
  for (WORD i = 0; i < acl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(::GetAce(acl, i, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_FALSE(::IsWellKnownSid(&ace->SidStart, WinAuthenticatedUserSid)) << i;
    EXPECT_FALSE(::IsWellKnownSid(&ace->SidStart, WinBuiltinUsersSid)) << i;
    EXPECT_FALSE(::IsWellKnownSid(&ace->SidStart, WinWorldSid)) << i;
    if (i == 0) {
      EXPECT_TRUE(::EqualSid(&ace->SidStart, user_sid)) << "the process's user first";
    } else {
      EXPECT_TRUE(::IsWellKnownSid(&ace->SidStart, WinLocalSystemSid));
    }
  }
}

TEST_F(Tracing, HeldRecordMutexDropsRecordsAndTheNextOneSaysSo) {
  // Another holder of the record mutex (a thread here: the mutex belongs to a thread) keeps it
  // past the wait bound: the trace call gives up, and the next record reports the loss.
  trace_into_dir();
  realtracer_t t({kOurModule, 30000});
  ASSERT_EQ(t.mode(), mode_file_new);
  { QV_SCOPE("before"); QV_TRACE("before the holder"); }
  // Manual-reset events: `held` says the holder thread is ready, and `done` lets it release. If
  // the holder cannot take the mutex it still sets `held`, and the dropped-record checks then
  // fail.
  platform::win32::unique_handle held(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  platform::win32::unique_handle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // A Win32 mutex is owned by the thread that waited on it, so this thread keeps it until `done`
  // is set.
  std::thread holder([&] {
    platform::win32::unique_handle m(
        ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, record_mutex_name(::GetCurrentProcessId()).c_str()));
    if (m && ::WaitForSingleObject(m.get(), 5000) == WAIT_OBJECT_0) {
      ::SetEvent(held.get());
      ::WaitForSingleObject(done.get(), 30000);
      ::ReleaseMutex(m.get());
    } else {
      ::SetEvent(held.get());
    }
  });
  ASSERT_EQ(::WaitForSingleObject(held.get(), 10000), WAIT_OBJECT_0);
  auto start = std::chrono::steady_clock::now();
  {
    QV_SCOPE("blocked");
    QV_TRACE("lost while held");
  }
  auto waited = std::chrono::steady_clock::now() - start;
  // Both records written while the mutex was held are lost, and each trace call gives up after its
  // bounded wait.
  EXPECT_EQ(dropped_records(), 2u) << "the message and the scope's leave record";
  ::SetEvent(done.get());
  holder.join();
  EXPECT_LT(waited, std::chrono::seconds(5)) << "the wait is bounded by record_wait_ms per record";
  { QV_SCOPE("after"); QV_TRACE("after the holder"); }
  EXPECT_EQ(dropped_records(), 0u);
  set_output(nullptr, mode_nowhere);

  auto f = decode(own_file(kOurModule, ::GetCurrentProcessId()));
  ASSERT_EQ(f.status, tracecat::read_status_t::ok) << f.error;
  EXPECT_EQ(find_text(f, "lost while held"), nullptr);
  std::vector<std::string> texts;
  for (auto& r : f.records)
    if (r.kind == 'U') texts.push_back(r.function + ": " + r.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"before: before the holder", "after: 2 trace records dropped",
                                             "after: after the holder"}));
}

TEST_F(Tracing, FileNameIsSharedByEveryProcess) {
  // The program's tracer and the DLL's (a second process as far as the file is concerned) are
  // both told "FileName" while each would otherwise have a file of its own: the second must not
  // wipe what the first traced.
  trace_into_dir();
  // With FileName set, this tracer starts a new file; the DLL's tracer then opens the same file
  // without writing a second header over it.
  set_string(registry::tracing_key, L"FileName", L"named.trc3");
  realtracer_t t({L"MozillaQVAgentClient.dll", 30000});
  ASSERT_EQ(t.mode(), mode_file_new);
  ASSERT_NO_FATAL_FAILURE(trace_program_dll_program());
  auto f = decode(dir_ / L"named.trc3");
  ASSERT_EQ(f.status, tracecat::read_status_t::ok) << f.error;
  expect_program_dll_program(f);
  auto bytes = platform::read_file(dir_ / L"named.trc3").value_or("");
  EXPECT_EQ(bytes.rfind("trace3\r\n", 0), 0u);
  // Searching from offset 1 finds any later header, so a second writer that started the file over
  // would show here.
  EXPECT_EQ(bytes.find("trace3\r\n", 1), std::string::npos) << "one header, written by the first writer";
}

namespace {
// Counts the calls to refuse_delete, so the test can check that the switch's deletion was tried
// only once.
int g_delete_attempts = 0;
// A standard user's attempt to delete the switch under HKEY_LOCAL_MACHINE.
bool refuse_delete() {
  ++g_delete_attempts;
  return false;
}
}  // namespace

TEST_F(Tracing, UndeletableExpiredSwitchIsCleanedUpOncePerProcess) {
  forget_pending_deletions();
  std::filesystem::path ours = dir_ / L"0.zem_tracer_wine_test.exe.1.77.trc3";
  std::FILE* fp = _wfopen(ours.c_str(), L"wb");
  ASSERT_NE(fp, nullptr);
  std::fclose(fp);
  set_string(registry::tracing_key, L"TracePath", dir_.wstring());
  set_dword(registry::tracing_key, L"ZemTrace", DWORD(std::time(nullptr) - 86400));
  g_delete_attempts = 0;

  // A 50 ms refresh period, and deletion of the switch goes through refuse_delete.
  realtracer_options_t options{kOurModule, 50};
  options.delete_switch = &refuse_delete;
  arm_process_tracer(options);
  { QV_SCOPE("first"); }
  ASSERT_NE(process_tracer(), nullptr);
  // The first scope creates the tracer, whose first settings read finds the expired switch and
  // runs one clean-up.
  EXPECT_EQ(process_tracer()->cleanups(), 1);
  EXPECT_EQ(g_delete_attempts, 1);
  EXPECT_FALSE(pending_deletions().empty()) << "the first clean-up marks the files";
  forget_pending_deletions();

  // Each 80 ms sleep is longer than the 50 ms period, so every scope refreshes. None of these
  // refreshes repeats the clean-up, even though the switch is still there.
  for (int i = 0; i < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    QV_SCOPE("later");  // each one past the period: a refresh
  }
  EXPECT_TRUE(get_dword(registry::tracing_key, L"ZemTrace").has_value()) << "still undeletable";
  EXPECT_EQ(process_tracer()->cleanups(), 1);
  EXPECT_EQ(g_delete_attempts, 1);
  EXPECT_TRUE(pending_deletions().empty()) << "no walk of the files at later refreshes";
  EXPECT_EQ(process_tracer()->mode(), mode_nowhere);
}

TEST_F(Tracing, ConsoleOutputWritesColouredLines) {
  // Wine's console host needs a display for a console that the program allocates itself.
  if (!platform::get_env("DISPLAY")) GTEST_SKIP() << "no DISPLAY for the console host";
  outputstorageconsole_t out;
  // The first write is a time record and makes no row of its own. The message's leading "'`I05`'"
  // does not appear in its row, which is drawn with attribute 5.
  out.write(kind_time, "12:34:56.789", "f");
  out.write(kind_message, "'`I05`'hello console", "Mozilla::OnLoad");
  out.write(kind_error, "0x80070002 OpenFileMapping", "QVIntrn::onfillin");
  HANDLE screen = out.screen();
  ASSERT_NE(screen, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(screen, &info));
  // The screen buffer is 140 columns wide and 1024 rows high.
  EXPECT_EQ(info.dwSize.X, 140);
  EXPECT_EQ(info.dwSize.Y, 1024);
  // Reads the 140 cells of row y and drops trailing spaces.
  auto row = [&](SHORT y) {
    std::wstring text(140, L' ');
    DWORD got = 0;
    ::ReadConsoleOutputCharacterW(screen, text.data(), 140, COORD{0, y}, &got);
    text.resize(got);
    while (!text.empty() && text.back() == L' ') text.pop_back();
    return platform::wide_to_utf8(text);
  };
  // Reads the attribute of the row's first cell only.
  auto colour = [&](SHORT y) {
    WORD attr = 0;
    DWORD got = 0;
    ::ReadConsoleOutputAttribute(screen, &attr, 1, COORD{0, y}, &got);
    return attr;
  };
  char head[32];
  // Each row starts with the thread id in lowercase hex, not padded, and then the last time
  // written. The error row, too, carries 12:34:56.789 from the earlier time record.
  std::snprintf(head, sizeof head, "0x%x 12:34:56.789 ", unsigned(::GetCurrentThreadId()));
  EXPECT_EQ(row(0), std::string(head) + "Mozilla::OnLoad() hello console");
  EXPECT_EQ(colour(0), 5);
  std::string err = row(1);
  EXPECT_EQ(err.rfind(std::string(head) + "QVIntrn::onfillin() error: ", 0), 0u) << err;
  // The status code is replaced by its message text, so the hex number must not appear in the row.
  EXPECT_EQ(err.find("0x80070002"), std::string::npos) << "the status becomes its text: " << err;
  EXPECT_NE(err.find("OpenFileMapping"), std::string::npos) << err;
  EXPECT_EQ(colour(1), 12);
  wchar_t title[256] = {};
  ::GetConsoleTitleW(title, 256);
  wchar_t expected[32];
  // The console title starts with the pid in at least four uppercase hex digits.
  std::swprintf(expected, 32, L"DBG [PID:%04X]: ", unsigned(::GetCurrentProcessId()));
  EXPECT_EQ(std::wstring(title).rfind(expected, 0), 0u);
}

TEST(ConsoleControl, BeepsAndSwallowsAsAgreed) {
  // An unknown control type (42) gives no beep and is not swallowed.
  struct { DWORD type, freq, ms; bool swallowed; } cases[] = {
      {CTRL_C_EVENT, 750, 300, true},       {CTRL_BREAK_EVENT, 900, 200, false},
      {CTRL_CLOSE_EVENT, 600, 200, true},   {CTRL_LOGOFF_EVENT, 1000, 200, false},
      {CTRL_SHUTDOWN_EVENT, 750, 500, false}, {42, 0, 0, false},
  };
  for (auto& c : cases) {
    auto r = console_ctrl_reaction(c.type);
    EXPECT_EQ(r.frequency, c.freq) << c.type;
    EXPECT_EQ(r.milliseconds, c.ms) << c.type;
    EXPECT_EQ(r.swallowed, c.swallowed) << c.type;
  }
}
