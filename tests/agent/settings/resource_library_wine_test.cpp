// The resource library: its key from the host's string 900 or the default key, "DLLPath",
// loading as a data file, and the trace of each way it fails. Registry values are written by
// the test and put back afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "agent/settings/resource_library_win32.h"
#include "platform/utf.h"
#include "registry_values_win32.h"
#include "testing/windows_path.h"
#include "tracecore/test_sink.h"

namespace agent_settings {
namespace {

using platform::win32::unique_module;
using testing::scoped_absent_key_t;
using testing::scoped_value_t;

// The key that the host's string 900 names. It and the default key both sit under
// HKEY_LOCAL_MACHINE in the default view, so the fixture removes and later restores keys there.
constexpr wchar_t kTestKey[] = L"SOFTWARE\\Corvantis\\Branding\\SettingsTest";
constexpr wchar_t kMissingKey[] = L"SOFTWARE\\Corvantis\\Branding\\NoSuchKey";

// The same library serves as host and as resource library, converted here from its build-time path
// to Windows form; the expandable-path test splits this path into folder and file name.
std::wstring resources_path() { return qvtest::windows_path(QV_TEST_RESOURCES_PATH); }

// With a buffer length of 0, LoadStringW stores in `text` a read-only pointer to the string inside
// the module's resources and returns its length, so nothing is copied until the wstring is built;
// an id the module lacks gives 0 and an empty result.
std::wstring string_of(HMODULE module, UINT id) {
  const wchar_t* text = nullptr;
  int n = ::LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
  return n > 0 ? std::wstring(text, std::size_t(n)) : std::wstring();
}

// Members are built before SetUp runs, so both keys are already taken away with their values saved
// when the host loads. Members are destroyed in reverse order, so test_key_ is put back before
// common_.
class ResourceLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test library doubles as a host program whose string 900 names kTestKey.
    host_.reset(::LoadLibraryExW(resources_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(host_);
  }
  unique_module host_;
  // Both keys start out absent and are given back as they were.
  scoped_absent_key_t common_{HKEY_LOCAL_MACHINE, kDefaultBrandingKey};
  scoped_absent_key_t test_key_{HKEY_LOCAL_MACHINE, kTestKey};
};

// Three hosts are tried: the test library, whose string 900 gives kTestKey; this program, which
// has no string 900; and a null module. The last two both give the default key.
TEST_F(ResourceLibrary, TheKeyIsTheHostsString900OrTheDefault) {
  EXPECT_EQ(branding_key_path(host_.get()), kTestKey);
  EXPECT_EQ(branding_key_path(::GetModuleHandleW(nullptr)), kDefaultBrandingKey) << "this program has no string 900";
  EXPECT_EQ(branding_key_path(nullptr), kDefaultBrandingKey);
}

// path.set writes DLLPath as REG_SZ and creates kTestKey, which the fixture had removed. The
// capture starts before the load, so every trace the load makes lands in it: no texts at all, only
// an entry marked '<' with the function's name.
TEST_F(ResourceLibrary, LoadsTheLibraryNamedUnderTheHostsKeyAsDataFile) {
  scoped_value_t path(HKEY_LOCAL_MACHINE, kTestKey, kDllPathValue);
  path.set(resources_path());
  tracecore::testing::capture_t trace;
  unique_module library = load_resource_library(host_.get());
  ASSERT_TRUE(library) << trace.dump();
  EXPECT_EQ(string_of(library.get(), 901), L"settings test resources");
  EXPECT_TRUE(trace.texts().empty()) << trace.dump();
  EXPECT_TRUE(trace.has('<', "CBranding::LoadResourceDLL"));
}

// Only the default key gets DLLPath; kTestKey stays absent because the fixture took it away, so
// the lookup has to fall back to make this succeed.
TEST_F(ResourceLibrary, AHostKeyThatIsMissingFallsBackToTheDefaultKey) {
  scoped_value_t path(HKEY_LOCAL_MACHINE, kDefaultBrandingKey, kDllPathValue);
  path.set(resources_path());
  unique_module library = load_resource_library(host_.get());
  ASSERT_TRUE(library);
  EXPECT_EQ(string_of(library.get(), 901), L"settings test resources");
}

// Splitting at the last backslash turns e.g. "C:\r\res.dll" into the folder "C:\r", put in the
// variable, and "\res.dll", kept literally. The stored REG_EXPAND_SZ text is then
// "%QV_SETTINGS_TEST_DIR%\res.dll", which names a real file only once expanded.
TEST_F(ResourceLibrary, AnExpandablePathIsExpanded) {
  std::wstring full = resources_path();
  std::size_t slash = full.find_last_of(L'\\');
  ASSERT_NE(slash, std::wstring::npos);
  ASSERT_TRUE(::SetEnvironmentVariableW(L"QV_SETTINGS_TEST_DIR", full.substr(0, slash).c_str()));
  scoped_value_t path(HKEY_LOCAL_MACHINE, kTestKey, kDllPathValue);
  path.set(L"%QV_SETTINGS_TEST_DIR%" + full.substr(slash), REG_EXPAND_SZ);
  // The variable is cleared on the next line, before the ASSERT can return early, so a failed load
  // does not leave it set for later tests.
  unique_module library = load_resource_library(host_.get());
  ::SetEnvironmentVariableW(L"QV_SETTINGS_TEST_DIR", nullptr);
  ASSERT_TRUE(library);
  EXPECT_EQ(string_of(library.get(), 901), L"settings test resources");
}

// The defaults describe the usual case: the host's key exists, DLLPath is REG_SZ, and exactly one
// traced line is expected.
struct failure_case_t {
  const char* what;
  const wchar_t* dll_path = nullptr;  // nullptr: no "DLLPath" value
  DWORD type = REG_SZ;
  bool make_key = true;               // whether the host's key exists
  const char* trace = "";             // the regular expression of the one line traced
};

// The last pattern requires "0x0000" followed by four hex digits that are not all zero, i.e. a
// non-zero GetLastError code below 0x10000. The REG_DWORD case writes 1 and ignores the text of
// dll_path.
TEST_F(ResourceLibrary, EachFailureIsTracedAndGivesNoLibrary) {
  const failure_case_t cases[] = {
      {.what = "neither the host's key nor the default key", .make_key = false,
       .trace = R"(^Open Branding key SOFTWARE\\Corvantis\\Branding\\Common in registry Failed$)"},
      {.what = "no DLLPath", .trace = "^Failed to find DllPath under Branding key in registry$"},
      {.what = "an empty DLLPath", .dll_path = L"",
       .trace = "^Failed to find DllPath under Branding key in registry$"},
      {.what = "a DLLPath that is not text", .dll_path = L"", .type = REG_DWORD,
       .trace = "^Failed to find DllPath under Branding key in registry$"},
      {.what = "a file that is not there", .dll_path = L"Z:\\no such folder\\branding.dll",
       .trace = "^failed to load resource dll , GetLastError returned 0x0000(?!0000)[0-9a-f]{4}$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Writing this unrelated value is what creates the host's key, so "no DLLPath" still has a key
    // to open. Both scoped values see kTestKey absent when built, so whichever is destroyed first
    // deletes the key together with its values.
    scoped_value_t other(HKEY_LOCAL_MACHINE, kTestKey, L"Other");
    scoped_value_t path(HKEY_LOCAL_MACHINE, kTestKey, kDllPathValue);
    if (c.make_key) other.set(L"present");
    if (c.dll_path && c.type == REG_DWORD) path.set_dword(1);
    else if (c.dll_path) path.set(c.dll_path, c.type);
    tracecore::testing::capture_t trace;
    // Every case must give no library and exactly one traced text, which is then matched against
    // the case's pattern.
    EXPECT_FALSE(load_resource_library(host_.get()));
    auto texts = trace.texts();
    ASSERT_EQ(texts.size(), 1u) << trace.dump();
    EXPECT_TRUE(trace.contains_matching(c.trace)) << trace.dump();
  }
}

}  // namespace
}  // namespace agent_settings
