// The settings library called as the component calls it: the real QvoSet.dll of the
// development installation loaded by path, stand-in exports in this process for the failures
// the real one never shows, and no library at all.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "agent/settings/bstr_win32.h"
#include "agent/settings/installation_dir.h"
#include "agent/settings/library_settings_win32.h"
#include "agent/settings/settings_library_win32.h"
#include "platform/utf.h"
#include "settings_store_fixture_win32.h"
#include "testing/windows_path.h"
#include "tracecore/guard.h"
#include "tracecore/test_sink.h"

namespace agent_settings {
namespace {

// The real settings library's build-time path, converted to Windows form and then to UTF-16, the
// form that settings_library_t::load takes.
std::u16string qvoset_path() { return platform::wide_to_utf16(qvtest::windows_path(QV_QVOSET_DLL_PATH)); }

// The base SetUp empties the store first, so each test starts with no settings, and the base
// TearDown gives back what was there. The library is loaded from this single path only.
class SettingsLibrary : public testing::settings_store_fixture {
 protected:
  void SetUp() override {
    settings_store_fixture::SetUp();
    library_ = settings_library_t::load({qvoset_path()});
    ASSERT_TRUE(library_.loaded());
  }
  settings_library_t library_;
};

// A loaded library must resolve every entry point that exports() presents.
TEST_F(SettingsLibrary, ResolvesAllThreeExports) {
  EXPECT_NE(library_.exports().query, nullptr);
  EXPECT_NE(library_.exports().set, nullptr);
  EXPECT_NE(library_.exports().env, nullptr);
}

// The non-ASCII texts check that UTF-16 passes through unchanged. The -12 written by set_int is
// read as an int and as a flag, which is false because it is below zero even though the fallback
// is true. "2" stored as text reads as true, and an empty text comes back instead of the default.
TEST_F(SettingsLibrary, WritesAndReadsBackEveryTypedForm) {
  library_settings_t settings(library_);
  EXPECT_EQ(settings.set_text(u"quicklink_filename", u"C:\\Users\\\u00D6z\\links \u20AC.txt"), kStatusOk);
  EXPECT_EQ(settings.query_text(u"quicklink_filename", u"none"), u"C:\\Users\\\u00D6z\\links \u20AC.txt");
  EXPECT_EQ(settings.set_int(u"@balloon_counter::TrainingPrompt", -12), kStatusOk);
  EXPECT_EQ(settings.query_int(u"@balloon_counter::TrainingPrompt"), -12);
  EXPECT_FALSE(settings.query_flag(u"@balloon_counter::TrainingPrompt", true));
  EXPECT_EQ(settings.set_text(u"is_personalmode", u"2"), kStatusOk);
  EXPECT_TRUE(settings.query_flag(u"is_personalmode", false));
  EXPECT_EQ(settings.set_text(u"dontpromptlist_filename", u""), kStatusOk);
  EXPECT_EQ(settings.query_text(u"dontpromptlist_filename", u"default"), u"") << "empty is a value";

  // What the library stored is what its command line and any other reader sees.
  std::wstring stored;
  // read_setting reads the store directly, not through the library, showing that set_int stored
  // the decimal text "-12".
  ASSERT_EQ(qvoset::read_setting(L"@balloon_counter::TrainingPrompt", stored), S_OK);
  EXPECT_EQ(stored, L"-12");
}

// On not-found, library_.query must leave `value` untouched. Each typed query then falls back:
// text to its default, the flag to its fallback, and the int to nullopt.
TEST_F(SettingsLibrary, AMissingSettingAnswersNotFoundAndReadsAsTheDefault) {
  std::u16string value = u"untouched";
  EXPECT_EQ(library_.query(u"is_kiosklogon", value), kStatusNotFound);
  EXPECT_EQ(value, u"untouched");
  library_settings_t settings(library_);
  EXPECT_EQ(settings.query_text(u"is_kiosklogon", u"fallback"), u"fallback");
  EXPECT_TRUE(settings.query_flag(u"is_kiosklogon", true));
  EXPECT_EQ(settings.query_int(u"is_kiosklogon"), std::nullopt);
}

// set_text returns an int32, so E_INVALIDARG is compared as a signed status. The trace shows the
// status in hex and the name beginning with 'a', and the shorter name "a" must not have been
// stored.
TEST_F(SettingsLibrary, ARefusedWriteIsTracedWithItsStatus) {
  library_settings_t settings(library_);
  tracecore::testing::capture_t trace;
  // The library refuses a name with a NUL in it: the registry would store a shorter name.
  const std::u16string name(u"a\0b", 3);
  EXPECT_EQ(settings.set_text(name, u"1"), std::int32_t(E_INVALIDARG));
  EXPECT_TRUE(trace.contains("0x80070057 cannot set 'a"));
  std::wstring stored;
  EXPECT_NE(qvoset::read_setting(L"a", stored), S_OK);
}

// The environment export is called directly with a record holding its own size, the name as a
// BSTR, and, through value.put(), a place for the answer.
TEST_F(SettingsLibrary, TheEnvironmentExportNamesTheStore) {
  unique_bstr name = unique_bstr::from(u"store");
  unique_bstr value;
  abi::env_record_t record{sizeof record, name.get(), value.put()};
  ASSERT_EQ(library_.exports().env(&record), S_OK);
  EXPECT_EQ(value.text(), u"HKEY_CURRENT_USER\\Software\\Corvantis\\Settings");
}

// The export checks the record it is given: a size one byte short gives E_INVALIDARG, and a null
// result slot or a null record gives E_POINTER.
TEST_F(SettingsLibrary, TheLibraryChecksTheRecordItIsGiven) {
  unique_bstr name = unique_bstr::from(u"is_personalmode");
  unique_bstr value;
  abi::query_record_t wrong_size{sizeof(abi::query_record_t) - 1, name.get(), value.put()};
  EXPECT_EQ(library_.exports().query(&wrong_size), E_INVALIDARG);
  abi::query_record_t no_result{sizeof(abi::query_record_t), name.get(), nullptr};
  EXPECT_EQ(library_.exports().query(&no_result), E_POINTER);
  EXPECT_EQ(library_.exports().query(nullptr), E_POINTER);
}

// The thread's current activation context (null: the process default).
HANDLE current_context() {
  HANDLE context = nullptr;
  // GetCurrentActCtx returns the handle with a reference added, so it is released before
  // returning. A null handle stands for the process default and needs no release.
  EXPECT_TRUE(::GetCurrentActCtx(&context));
  if (context) ::ReleaseActCtx(context);  // only compared, never used
  return context;
}

// The resource library is loaded as a real module, not as a data file, so its manifest can supply
// an activation context. Once the scope ends the outer context must be current again, and a module
// without a manifest must report inactive and leave the context as it was.
TEST(ActivationScope, AModuleWithAManifestHasItsContextActiveForTheScope) {
  platform::win32::unique_module with_manifest(
      ::LoadLibraryW(qvtest::windows_path(QV_TEST_RESOURCES_PATH).c_str()));
  ASSERT_TRUE(with_manifest);
  HANDLE outside = current_context();
  {
    activation_scope_t scope(with_manifest.get());
    EXPECT_TRUE(scope.active());
    EXPECT_NE(current_context(), outside);
  }
  EXPECT_EQ(current_context(), outside);
  {
    activation_scope_t scope(::GetModuleHandleW(nullptr));
    EXPECT_FALSE(scope.active()) << "this program carries no manifest of its own";
    EXPECT_EQ(current_context(), outside);
  }
}

// The installation folder given cannot exist, and the library's own path stands in as the
// module's. Two candidates come back, and the module actually loaded must be the library;
// iequals_ascii ignores ASCII case when comparing the paths.
TEST(SettingsLibraryLoading, FallsBackToTheFolderOfTheModule) {
  // As if the component lay beside the library and the installation directory were empty.
  std::u16string library = qvoset_path();
  auto paths = settings_library_paths(u"Z:\\no such installation\\", library);
  ASSERT_EQ(paths.size(), 2u);
  settings_library_t loaded = settings_library_t::load(paths);
  ASSERT_TRUE(loaded.loaded());
  EXPECT_TRUE(platform::iequals_ascii(module_path(loaded.module()), library));
}

// A failed load still gives a usable object. Raw calls answer kStatusNotImplemented, typed reads
// give their defaults, and a write is traced with 0x80004001, the value of E_NOTIMPL.
TEST(SettingsLibraryLoading, WithoutTheLibraryEveryCallIsNotImplementedAndReadsGiveDefaults) {
  settings_library_t none = settings_library_t::load({u"Z:\\no such installation\\QvoSet.dll"});
  ASSERT_FALSE(none.loaded());
  std::u16string value;
  EXPECT_EQ(none.query(u"is_personalmode", value), kStatusNotImplemented);
  EXPECT_EQ(none.set(u"is_personalmode", u"1"), kStatusNotImplemented);

  library_settings_t settings(none);
  tracecore::testing::capture_t trace;
  EXPECT_EQ(settings.query_text(u"quicklink_filename", u"default"), u"default");
  EXPECT_TRUE(settings.query_flag(u"is_personalmode", true));
  EXPECT_EQ(settings.query_int(u"@balloon_counter::TrainingPrompt"), std::nullopt);
  EXPECT_EQ(settings.set_int(u"@balloon_counter::TrainingPrompt", 1), kStatusNotImplemented);
  EXPECT_TRUE(trace.contains("0x80004001 cannot set '@balloon_counter::TrainingPrompt'")) << trace.dump();
}

// loaded() is true because a module is held, yet without the settings exports every call answers
// not implemented.
TEST(SettingsLibraryLoading, ALibraryWithoutTheExportsIsNotImplemented) {
  platform::win32::unique_module other(::LoadLibraryW(L"version.dll"));
  ASSERT_TRUE(other);
  settings_library_t library(std::move(other));
  EXPECT_TRUE(library.loaded());
  std::u16string value;
  EXPECT_EQ(library.query(u"is_personalmode", value), kStatusNotImplemented);
  EXPECT_EQ(library.set(u"is_personalmode", u"1"), kStatusNotImplemented);
}

// Stand-ins for exports, to see what the component hands over and how it takes failures that
// the real library never produces.
struct seen_t {
  std::uint32_t size = 0;
  std::u16string name;
  std::u16string value;
  unsigned name_bytes = 0;
};
seen_t g_seen;

// The text is built from the BSTR's stored length, so embedded NULs survive and a null BSTR gives
// an empty string.
std::u16string text_of(BSTR b) { return std::u16string(reinterpret_cast<const char16_t*>(b), ::SysStringLen(b)); }

// Records the size, the name and the name's byte length from the record, then puts a freshly
// allocated answer into the caller's slot.
HRESULT WINAPI answering_query(abi::query_record_t* record) {
  g_seen.size = record->size;
  g_seen.name = text_of(record->name);
  g_seen.name_bytes = ::SysStringByteLen(record->name);
  *record->value = ::SysAllocString(L"from the stand-in");
  return S_OK;
}
HRESULT WINAPI recording_set(abi::set_record_t* record) {
  g_seen.size = record->size;
  g_seen.name = text_of(record->name);
  g_seen.value = text_of(record->value);
  return S_OK;
}
HRESULT WINAPI not_found_set(abi::set_record_t*) { return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); }
HRESULT WINAPI com_error_query(abi::query_record_t*) { throw tracecore::com_error(0x80070005u); }
HRESULT WINAPI com_error_set(abi::set_record_t*) { throw tracecore::com_error(0x80030005u); }
HRESULT WINAPI std_error_query(abi::query_record_t*) { throw std::runtime_error("broken"); }
HRESULT WINAPI other_error_set(abi::set_record_t*) { throw 7; }

// The wrapper must pass records sized to their struct, with names as BSTRs whose byte length is
// twice the UTF-16 count. In 32-bit builds the query record is 12 bytes: a 4-byte size and two
// 4-byte pointers.
TEST(SettingsLibraryCalls, RecordsCarryTheirSizeAndTheTextsAsBstrs) {
  settings_library_t library(settings_library_t::exports_t{.query = answering_query, .set = recording_set});
  std::u16string value;
  EXPECT_EQ(library.query(u"show_complex_feedback", value), S_OK);
  EXPECT_EQ(value, u"from the stand-in");
  EXPECT_EQ(g_seen.size, sizeof(abi::query_record_t));
  EXPECT_EQ(g_seen.name, u"show_complex_feedback");
  EXPECT_EQ(g_seen.name_bytes, 2 * g_seen.name.size()) << "a BSTR knows its length";
  if (sizeof(void*) == 4) {
    EXPECT_EQ(g_seen.size, 12u);
  }

  EXPECT_EQ(library.set(u"@lavatar_position::K", u"Q:1:2:3"), S_OK);
  EXPECT_EQ(g_seen.size, sizeof(abi::set_record_t));
  EXPECT_EQ(g_seen.name, u"@lavatar_position::K");
  EXPECT_EQ(g_seen.value, u"Q:1:2:3");
}

// Each case gives only one of query and set; the other stays null and is never called.
struct thrown_case_t {
  const char* what;
  abi::query_fn query;
  abi::set_fn set;
  std::int32_t status;
};

// A thrown COM error keeps its code as a signed int32, and anything else thrown becomes
// kStatusUnexpected.
TEST(SettingsLibraryCalls, WhatAnExportThrowsBecomesAStatus) {
  const thrown_case_t cases[] = {
      {.what = "a COM error from a query gives its status", .query = com_error_query, .set = nullptr,
       .status = std::int32_t(0x80070005u)},
      {.what = "a COM error from a write gives its status", .query = nullptr, .set = com_error_set,
       .status = std::int32_t(0x80030005u)},
      {.what = "a standard exception is unexpected", .query = std_error_query, .set = nullptr,
       .status = kStatusUnexpected},
      {.what = "anything else is unexpected", .query = nullptr, .set = other_error_set,
       .status = kStatusUnexpected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings_library_t library(settings_library_t::exports_t{.query = c.query, .set = c.set});
    std::u16string value;
    if (c.query) {
      EXPECT_EQ(library.query(u"is_personalmode", value), c.status);
    }
    if (c.set) {
      EXPECT_EQ(library.set(u"is_personalmode", u"1"), c.status);
    }
  }
}

// ERROR_FILE_NOT_FOUND returned as an HRESULT is answered as kStatusNotFound. It yields exactly
// one 'E' line, which names the setting with the INSTALLATION prefix instead of a hex status.
TEST(SettingsLibraryCalls, ANotFoundWriteIsTracedAsAnInstallationError) {
  settings_library_t library(settings_library_t::exports_t{.set = not_found_set});
  library_settings_t settings(library);
  tracecore::testing::capture_t trace;
  EXPECT_EQ(settings.set_text(u"show_training_prompt", u"0"), kStatusNotFound);
  auto lines = trace.lines();
  ASSERT_EQ(lines.size(), 1u) << trace.dump();
  EXPECT_EQ(lines[0].kind, 'E');
  EXPECT_EQ(lines[0].text, "INSTALLATION: cannot set 'show_training_prompt'");
}

}  // namespace
}  // namespace agent_settings
