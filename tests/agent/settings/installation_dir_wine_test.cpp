// The installation directory read from the registry's 32-bit view and the environment, with
// values written by the test and put back afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "agent/settings/installation_dir_win32.h"
#include "registry_values_win32.h"

namespace agent_settings {
namespace {

using testing::scoped_value_t;

// Sets an environment variable of this process for the scope (nullptr: removes it).
class scoped_env_t {
 public:
  scoped_env_t(const wchar_t* name, const wchar_t* value) : name_(name) {
    wchar_t buffer[32768];
    DWORD n = ::GetEnvironmentVariableW(name, buffer, 32768);
    if (n > 0 && n < 32768) saved_ = std::wstring(buffer, n);
    ::SetEnvironmentVariableW(name, value);
  }
  ~scoped_env_t() { ::SetEnvironmentVariableW(name_, saved_ ? saved_->c_str() : nullptr); }
  scoped_env_t(const scoped_env_t&) = delete;
  scoped_env_t& operator=(const scoped_env_t&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> saved_;
};

struct registry_case_t {
  const char* what;
  const wchar_t* product = nullptr;       // nullptr: no value
  const wchar_t* applications = nullptr;  // nullptr: no value
  const wchar_t* program_files = nullptr;  // nullptr: no variable
  DWORD type = REG_SZ;
  REGSAM view = KEY_WOW64_32KEY;  // where the values are written
  const char16_t* expected = u"";
};

TEST(InstallationDirRegistry, FallsBackFromTheProductKeyToTheApplicationsKeyToProgramFiles) {
  const registry_case_t cases[] = {
      {.what = "the product key wins", .product = L"C:\\QV\\bin", .applications = L"D:\\apps",
       .program_files = L"C:\\PF", .expected = u"C:\\QV\\bin\\"},
      {.what = "an empty product value gives the applications key", .product = L"",
       .applications = L"D:\\apps\\", .program_files = L"C:\\PF", .expected = u"D:\\apps\\"},
      {.what = "both empty give program files", .product = L"", .applications = L"",
       .program_files = L"C:\\Program Files", .expected = u"C:\\Program Files\\corvantis\\bin\\"},
      {.what = "no values give program files", .program_files = L"C:\\PF\\",
       .expected = u"C:\\PF\\corvantis\\bin\\"},
      {.what = "an expandable value is taken as stored", .product = L"%SystemDrive%\\QV",
       .type = REG_EXPAND_SZ, .expected = u"%SystemDrive%\\QV\\"},
      {.what = "values in the other view are not read", .product = L"C:\\QV64", .applications = L"D:\\apps64",
       .program_files = L"C:\\PF", .view = KEY_WOW64_64KEY, .expected = u"C:\\PF\\corvantis\\bin\\"},
      {.what = "nothing at all gives no directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Outer key first: its owner outlives the product key's, so each goes as it came.
    scoped_value_t applications(HKEY_LOCAL_MACHINE, kApplicationsKey, kBinDirValue, c.view);
    scoped_value_t product(HKEY_LOCAL_MACHINE, kProductKey, kBinDirValue, c.view);
    scoped_value_t applications32(HKEY_LOCAL_MACHINE, kApplicationsKey, kBinDirValue, KEY_WOW64_32KEY);
    scoped_value_t product32(HKEY_LOCAL_MACHINE, kProductKey, kBinDirValue, KEY_WOW64_32KEY);
    product32.remove();
    applications32.remove();
    if (c.applications) applications.set(c.applications, c.type);
    if (c.product) product.set(c.product, c.type);
    scoped_env_t program_files(L"ProgramFiles", c.program_files);
    EXPECT_EQ(read_installation_dir(), c.expected);
  }
}

TEST(InstallationDirRegistry, AValueOfAnotherTypeIsNoDirectory) {
  scoped_value_t product(HKEY_LOCAL_MACHINE, kProductKey, kBinDirValue, KEY_WOW64_32KEY);
  product.set_dword(1);
  EXPECT_EQ(read_bin_dir(kProductKey), std::nullopt);
}

}  // namespace
}  // namespace agent_settings
