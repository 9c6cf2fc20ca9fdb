// The process's settings library and installation flags, each settled by the first use in the
// process and kept. ctest runs every test case in a process of its own; run by hand, the
// program runs only the first case that touches the process's settings and skips the rest.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "agent/settings/installation_dir_win32.h"
#include "agent/settings/library_settings_win32.h"
#include "agent/settings/setting_names.h"
#include "platform/utf.h"
#include "registry_values_win32.h"
#include "settings_store_fixture_win32.h"
#include "testing/windows_path.h"

namespace agent_settings {
namespace {

using testing::scoped_value_t;

bool g_process_settings_used = false;

class ProcessSettings : public testing::settings_store_fixture {
 protected:
  void SetUp() override {
    if (g_process_settings_used) GTEST_SKIP() << "the process's settings are settled already";
    g_process_settings_used = true;
    settings_store_fixture::SetUp();
  }

  // "BinDir" of the product key in the 32-bit view, put back afterwards.
  scoped_value_t applications_{HKEY_LOCAL_MACHINE, kApplicationsKey, kBinDirValue, KEY_WOW64_32KEY};
  scoped_value_t product_{HKEY_LOCAL_MACHINE, kProductKey, kBinDirValue, KEY_WOW64_32KEY};
};

TEST_F(ProcessSettings, TheLibraryOfTheInstallationDirectoryIsLoadedOnceAndTheFlagsReadOnce) {
  std::wstring library = qvtest::windows_path(QV_QVOSET_DLL_PATH);
  product_.set(library.substr(0, library.find_last_of(L'\\')));
  applications_.remove();
  ASSERT_EQ(qvoset::write_setting(L"is_personalmode", L"1"), S_OK);
  ASSERT_EQ(qvoset::write_setting(L"is_kioskinstalled", L"1"), S_OK);
  ASSERT_EQ(qvoset::write_setting(L"allow_SSO", L"1"), S_OK);
  ASSERT_EQ(qvoset::write_setting(L"show_complex_feedback", L"0"), S_OK);

  const settings_library_t& loaded = process_settings_library();
  ASSERT_TRUE(loaded.loaded());
  EXPECT_TRUE(platform::iequals_ascii(module_path(loaded.module()), platform::wide_to_utf16(library)));
  EXPECT_EQ(&process_settings_library(), &loaded);

  const product_flags_t& flags = process_product_flags();
  EXPECT_TRUE(flags.personal_mode);
  EXPECT_TRUE(flags.kiosk_installed);
  EXPECT_FALSE(flags.sso_allowed) << "a kiosk installation forces SSO off";
  EXPECT_FALSE(flags.show_complex_feedback);
  EXPECT_FALSE(flags.managed_installation());

  // A change takes effect for readers of the setting at once, for the flags in the next process.
  EXPECT_EQ(process_settings().set_text(names::kPersonalMode, u"-1"), kStatusOk);
  EXPECT_EQ(process_settings().set_text(names::kShowComplexFeedback, u"1"), kStatusOk);
  EXPECT_FALSE(process_settings().query_flag(names::kPersonalMode, true));
  const product_flags_t& again = process_product_flags();
  EXPECT_EQ(&again, &flags);
  EXPECT_TRUE(again.personal_mode);
  EXPECT_FALSE(again.show_complex_feedback);

  // Moving the installation does not move the library already loaded.
  product_.set(L"Z:\\no such installation");
  EXPECT_EQ(&process_settings_library(), &loaded);
  EXPECT_TRUE(process_settings_library().loaded());
}

TEST_F(ProcessSettings, WithoutTheLibraryTheFlagsAreTheirDefaultsAndWritesFail) {
  // Neither the installation directory nor this program's folder holds the library.
  product_.set(L"Z:\\no such installation");
  ASSERT_EQ(qvoset::write_setting(L"is_personalmode", L"1"), S_OK);

  EXPECT_FALSE(process_settings_library().loaded());
  const product_flags_t& flags = process_product_flags();
  EXPECT_FALSE(flags.personal_mode);
  EXPECT_TRUE(flags.managed_installation());
  EXPECT_EQ(process_settings().query_text(names::kQuickLinkFileName, u"default"), u"default");
  EXPECT_EQ(process_settings().set_int(names::kTrainingPromptCounter, 2), kStatusNotImplemented);
}

}  // namespace
}  // namespace agent_settings
