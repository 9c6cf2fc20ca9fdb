/*
 * Tests the Windows shared-memory lookup table and the Win32 location source. Most table tests
 * build an image with lookup_table_builder_t, publish it under a name private to this process with
 * published_lookup_table_t, then open it by that name with shared_lookup_table_t. The opened view
 * is checked byte for byte, or read through manifest_store_t. Other table tests cover a mapping
 * owned by another account, publishing twice under one name, a missing table and a chain that runs
 * off the end of the page. The last two tests read environment variables, the local application
 * data folder and the roaming template root through the Win32 source.
 */
#include "manifest/locations/lookup_table_win32.h"

#include <gtest/gtest.h>

#include <aclapi.h>

#include <cstring>
#include <string>
#include <system_error>

#include "manifest/locations/location_source_win32.h"
#include "manifest/locations/lookup_table.h"
#include "manifest/locations/lookup_table_builder.h"
#include "platform/bytes.h"
#include "platform/utf.h"
#include "platform/win32_raii.h"
#include "tracecore/test_sink.h"

namespace {

using manifests::locations::lookup_table_builder_t;
using manifests::locations::manifest_store_t;
using manifests::locations::published_lookup_table_t;
using manifests::locations::shared_lookup_table_t;

// A name of this process only, so that tests never meet a table the Agent published.
std::wstring private_name(const wchar_t* what) {
  // Appending the process id keeps concurrent runs apart: for example, L"read" in process 1234
  // gives QV_TEST_LOOKUP_read_1234.
  return std::wstring(L"QV_TEST_LOOKUP_") + what + L"_" + std::to_wstring(::GetCurrentProcessId());
}

// One directory and two entries under the key example.com. The second entry is added with true,
// which the first test shows coming back as the alien| prefix on b.xml's name.
std::vector<std::uint8_t> sample_image() {
  lookup_table_builder_t b;
  b.add_directory("C:\\m\\");
  b.add_entry("example.com", 0, "a.xml", false);
  b.add_entry("example.com", 0, "b.xml", true);
  return b.build();
}

TEST(SharedLookupTable, PublishedTableIsReadThroughTheMapping) {
  std::wstring name = private_name(L"read");
  auto image = sample_image();
  // published stays alive to the end of the test, and table opens the same name while it exists.
  published_lookup_table_t published(image, name);
  shared_lookup_table_t table(name);
  auto view = table.open();
  ASSERT_TRUE(view);
  // The view may cover more bytes than the image, so only the first image.size() bytes are
  // compared.
  ASSERT_GE(view->bytes().size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), view->bytes().begin()));
  manifest_store_t store(table, {});
  // Each name is the directory text plus the entry's file name, joined by a newline in insertion
  // order.
  EXPECT_EQ(platform::utf16_to_utf8(store.manifest_names_for_url(u"https://www.example.com/")),
            "C:\\m\\a.xml\nalien|C:\\m\\b.xml");
}

// A table under the Agent's name whose owner is not this user is no table: its names could come
// from anyone. (Made here with another owner, as far as the system lets a process choose one.)
TEST(SharedLookupTable, ATableOfAnotherOwnerIsRefused) {
  std::wstring name = private_name(L"owner");
  // SECURITY_MAX_SID_SIZE bounds every SID, so the builtin Administrators SID fits; sid_size is
  // in-out and receives the size actually used.
  std::uint8_t sid[SECURITY_MAX_SID_SIZE];
  DWORD sid_size = sizeof sid;
  ASSERT_TRUE(::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sid_size));
  SECURITY_DESCRIPTOR descriptor{};
  ASSERT_TRUE(::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  // The owner is the Administrators group rather than the current user; FALSE records it as
  // explicitly set, not defaulted.
  ASSERT_TRUE(::SetSecurityDescriptorOwner(&descriptor, sid, FALSE));
  ASSERT_TRUE(::SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));  // anyone may open it
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  const auto image = sample_image();
  // Backed by the paging file through INVALID_HANDLE_VALUE, sized to the image and created under
  // the name that table opens below.
  platform::win32::unique_handle mapping(::CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0,
                                                              static_cast<DWORD>(image.size()), name.c_str()));
  // If the system will not accept the chosen owner, creation fails and the test is skipped rather
  // than failed.
  if (!mapping) GTEST_SKIP() << "the system lets no process give a mapping another owner (" << ::GetLastError() << ")";
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR raw = nullptr;
  // Reads back the owner actually recorded on the mapping; owner points into raw, which the system
  // allocates and LocalFree releases.
  ASSERT_EQ(::GetSecurityInfo(mapping.get(), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &raw),
            static_cast<DWORD>(ERROR_SUCCESS));
  // keep frees raw at scope exit, so owner stays valid only while keep lives.
  platform::win32::unique_local keep(raw);
  // A mapping whose recorded owner is not the requested SID would not test a foreign owner, so the
  // test is skipped.
  if (!::EqualSid(owner, sid)) GTEST_SKIP() << "the system kept this user as the owner";
  platform::win32::unique_view view(::MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_TRUE(view);
  // The mapping gets a valid image, so ownership is the only reason left for the refusal below.
  std::memcpy(view.get(), image.data(), image.size());

  shared_lookup_table_t table(name);
  tracecore::testing::capture_t trace;
  // The capture starts before open so that the refusal message open emits is recorded.
  EXPECT_FALSE(table.open());
  EXPECT_TRUE(trace.contains("lookup table refused: its owner is not this user")) << trace.dump();

  // The same table published by this user is read.
  std::wstring own = private_name(L"own");
  published_lookup_table_t published(image, own);
  // This is the control case: the same bytes under a name this process published do open, so the
  // refusal above comes from the owner and not from the content.
  EXPECT_TRUE(shared_lookup_table_t(own).open());
}

TEST(SharedLookupTable, PublishingTwiceUnderOneNameIsRefused) {
  std::wstring name = private_name(L"twice");
  auto image = sample_image();
  published_lookup_table_t first(image, name);
  // A second publisher under an existing name throws std::system_error instead of attaching to the
  // first table.
  EXPECT_THROW(published_lookup_table_t second(image, name), std::system_error);
}

TEST(SharedLookupTable, MissingTableIsAnErrorOnceThenALine) {
  shared_lookup_table_t table(private_name(L"missing"));
  tracecore::testing::capture_t trace;
  // There are two direct open attempts here and a third inside the store lookup below, which
  // together give the three traced lines counted at the end.
  EXPECT_FALSE(table.open());
  EXPECT_FALSE(table.open());
  manifest_store_t store(table, {});
  // With no table, a URL yields an empty name list, not an exception.
  EXPECT_EQ(store.manifest_names_for_url(u"https://example.com/"), u"");
  auto lines = trace.lines();
  std::size_t errors = 0, plain = 0;
  for (const auto& l : lines) {
    // Only the not-running report is counted; kind 'E' marks an error line and any other kind a
    // plain one.
    if (l.text.find("MMF: QVAgent not running") == std::string::npos) continue;
    (l.kind == 'E' ? errors : plain) += 1;
  }
  // The first report of the process may have been made by an earlier test.
  EXPECT_LE(errors, 1u);
  EXPECT_EQ(errors + plain, 3u) << trace.dump();
}

// A table whose chain points at the last bytes of its page: the walk stops at the view's end.
TEST(SharedLookupTable, ChainToTheEndOfTheViewEndsTheWalk) {
  // A zeroed page-sized image; only the example.com bucket is set below.
  std::vector<std::uint8_t> image(4096, 0);
  // The slot is found with the same lookup_hash the walk uses, at 4 bytes per bucket.
  const std::size_t bucket = 552 + 4 * manifests::locations::lookup_hash("example.com");
  // The bucket receives the little-endian offset 4096 - 8 = 4088, so only 8 bytes remain before
  // the view ends.
  platform::store_le32(image.data() + bucket, 4096 - 8);
  std::wstring name = private_name(L"edge");
  published_lookup_table_t published(image, name);
  shared_lookup_table_t table(name);
  auto view = table.open();
  ASSERT_TRUE(view);
  tracecore::testing::capture_t trace;
  auto walk = manifests::locations::walk_lookup_table(view->bytes(), "example.com");
  // The walk treats an entry at 4088 as not fitting in those 8 bytes and ends with bad_entry
  // instead of reading past the view.
  EXPECT_EQ(walk.end, manifests::locations::walk_end_t::bad_entry);
  EXPECT_TRUE(trace.contains("lookup table: entry outside the table"));
}

TEST(Win32LocationSource, EnvironmentAndShellFolder) {
  manifests::locations::win32_location_source_t source;
  ASSERT_TRUE(::SetEnvironmentVariableW(L"QV_TEST_ROOT", L"C:\\Some\\Where"));
  auto set = source.environment(u"QV_TEST_ROOT");
  ASSERT_TRUE(set.value);
  EXPECT_EQ(*set.value, u"C:\\Some\\Where");
  ASSERT_TRUE(::SetEnvironmentVariableW(L"QV_TEST_ROOT", nullptr));
  auto unset = source.environment(u"QV_TEST_ROOT");
  EXPECT_FALSE(unset.value);
  // An unset variable gives no value and error 203, ERROR_ENVVAR_NOT_FOUND, the code GetLastError
  // reports.
  EXPECT_EQ(unset.error, static_cast<std::uint32_t>(ERROR_ENVVAR_NOT_FOUND));

  // A value longer than the first buffer is read whole.
  std::wstring long_value(1000, L'x');
  ASSERT_TRUE(::SetEnvironmentVariableW(L"QV_TEST_ROOT", long_value.c_str()));
  auto long_read = source.environment(u"QV_TEST_ROOT");
  ASSERT_TRUE(long_read.value);
  // Exactly 1000 shows the result holds the whole value and no terminating null.
  EXPECT_EQ(long_read.value->size(), 1000u);
  ::SetEnvironmentVariableW(L"QV_TEST_ROOT", nullptr);

  auto folder = source.local_appdata_folder();
  // function_found means the shell folder function was available; the folder it returned must then
  // be a non-empty path.
  EXPECT_TRUE(folder.function_found);
  ASSERT_TRUE(folder.value);
  EXPECT_FALSE(folder.value->empty());
}

TEST(Win32LocationSource, ProcessRootsShortenTheRoamingTemplates) {
  wchar_t appdata[MAX_PATH];
  // The call returns the length without the null when the value fits, 0 when unset, and the size
  // needed when MAX_PATH is too small. The two asserts require the first case.
  DWORD n = ::GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH);
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, static_cast<DWORD>(MAX_PATH));
  std::u16string path(reinterpret_cast<const char16_t*>(appdata));
  path += u"\\Corvantis\\ZEM\\Templates\\Site.xml";
  // The roaming Templates root under this process's real APPDATA shortens to zek::, and the rest
  // is lower-cased, so Site.xml becomes site.xml.
  EXPECT_EQ(manifests::locations::process_template_locations().shorten(path), u"zek::site.xml");
}

}  // namespace
