// The inputs of manifest creation taken from real windows and the test process under Wine:
// the browser window's caption without the browser's suffix, the class of the given window,
// the executable and command line with the program folder written as %ProgramFiles%.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "include_extension/training/manifest_creation_win32.h"
#include "include_extension/windows/test_windows.h"
#include "platform/utf.h"
#include "platform/win32_raii.h"

namespace qvext::training {
namespace {

using platform::win32::unique_window;

// Turns a window into the integer handle that creation_inputs_for_window takes, so a null window
// becomes 0.
std::uintptr_t handle(HWND w) { return reinterpret_cast<std::uintptr_t>(w); }

// Expands any short components of the test executable's path, falling back to the path as returned
// when GetLongPathNameW fails (returns 0).
std::wstring long_module_path() {
  wchar_t path[520] = {};
  ::GetModuleFileNameW(nullptr, path, 520);
  wchar_t long_path[520] = {};
  return ::GetLongPathNameW(path, long_path, 520) ? long_path : path;
}

// Sets ProgramFiles for the test and puts back what was there.
class program_files_t {
 public:
  // The old value is kept only when it fit the buffer: a return of 1024 or more is the size
  // needed, not a copy, so it counts as absent. An empty value removes the variable rather than
  // setting it empty.
  explicit program_files_t(const std::wstring& value) {
    wchar_t old[1024] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"ProgramFiles", old, 1024);
    had_ = n > 0 && n < 1024;
    old_ = had_ ? old : L"";
    ::SetEnvironmentVariableW(L"ProgramFiles", value.empty() ? nullptr : value.c_str());
  }
  // Restores the saved value, or removes the variable if it was absent before.
  ~program_files_t() { ::SetEnvironmentVariableW(L"ProgramFiles", had_ ? old_.c_str() : nullptr); }
  program_files_t(const program_files_t&) = delete;
  program_files_t& operator=(const program_files_t&) = delete;

 private:
  bool had_ = false;
  std::wstring old_;
};

// The children are released from their owners because destroying the top-level window also
// destroys its child windows in Win32.
TEST(CreationInputs, CaptionAndClassFromRealWindows) {
  unique_window top = qvtest::make_window(L"MozillaUIWindowClass", WS_OVERLAPPEDWINDOW, nullptr, 0,
                                          L"  Page - Mozilla Firefox");
  ASSERT_TRUE(top);
  // The content window is a child of top, and view is a child of content, giving the two-level
  // chain the cases walk up.
  HWND content = qvtest::make_window(L"MozillaContentWindowClass", WS_CHILD | WS_VISIBLE, top.get()).release();
  HWND view = qvtest::make_window(L"MozillaWindowClass", WS_CHILD | WS_VISIBLE, content).release();
  unique_window untitled = qvtest::make_window(L"MozillaUIWindowClass", WS_OVERLAPPEDWINDOW);

  struct window_case_t {
    const char* what;
    HWND window{};
    std::u16string caption{};
    std::u16string window_class{};
  };
  const window_case_t cases[] = {
      {.what = "the top-level window itself", .window = top.get(), .caption = u"Page",
       .window_class = u"MozillaUIWindowClass"},
      {.what = "a child: the caption of its top-level ancestor, its own class", .window = content,
       .caption = u"Page", .window_class = u"MozillaContentWindowClass"},
      {.what = "two levels down", .window = view, .caption = u"Page", .window_class = u"MozillaWindowClass"},
      {.what = "an untitled window: its class name stands for the caption", .window = untitled.get(),
       .caption = u"MozillaUIWindowClass", .window_class = u"MozillaUIWindowClass"},
      {.what = "no window: nothing from it", .window = nullptr, .caption = u"", .window_class = u""},
  };
  // SCOPED_TRACE labels each failure with the case's description, since all cases share the same
  // assertions.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const creation_inputs_t in = creation_inputs_for_window(handle(c.window));
    EXPECT_EQ(in.caption, c.caption);
    EXPECT_EQ(in.window_class, c.window_class);
    EXPECT_FALSE(in.process_name.empty()) << "the process is there with or without a window";
  }
}

TEST(CreationInputs, ProgramFilesIsSubstituted) {
  const std::wstring exe = long_module_path();
  // For an exe at C:\dir\t.exe, folder becomes C:\dir and name becomes \t.exe, keeping the
  // backslash, so the expected process name is %ProgramFiles%\t.exe.
  const std::size_t slash = exe.rfind(L'\\');
  ASSERT_NE(slash, std::wstring::npos) << platform::wide_to_utf8(exe);
  const std::wstring folder = exe.substr(0, slash);
  const std::string name = platform::wide_to_utf8(exe.substr(slash));

  {
    program_files_t env(folder);
    const creation_inputs_t in = creation_inputs_for_window(0);
    EXPECT_EQ(in.process_name, "%ProgramFiles%" + name);
    const std::wstring line = ::GetCommandLineW();
    // The command line names the executable's folder only on some launches, so substitution is
    // checked when the folder appears, and an unchanged line is expected otherwise.
    if (line.find(folder) != std::wstring::npos) {
      EXPECT_NE(in.command_line.find("%ProgramFiles%"), std::string::npos) << in.command_line;
      EXPECT_EQ(in.command_line.find(platform::wide_to_utf8(folder)), std::string::npos) << in.command_line;
    } else {
      EXPECT_EQ(in.command_line, platform::wide_to_utf8(line));
    }
  }
  {
    // An empty value removes ProgramFiles, so there is nothing to substitute.
    program_files_t env(L"");
    const creation_inputs_t in = creation_inputs_for_window(0);
    EXPECT_EQ(in.process_name, platform::wide_to_utf8(exe)) << "without the variable the path stays whole";
    EXPECT_EQ(in.command_line, platform::wide_to_utf8(::GetCommandLineW()));
  }
}

TEST(CreationInputs, SystemGuidsAndClock) {
  const creation_inputs_t in = creation_inputs_for_window(0);
  ASSERT_TRUE(in.new_guid);
  ASSERT_TRUE(in.file_time_now);
  // Two calls must give different, non-zero GUIDs, and formatting then parsing must return the
  // same bytes.
  const guid_bytes_t a = in.new_guid(), b = in.new_guid();
  EXPECT_NE(a, guid_bytes_t{});
  EXPECT_NE(a, b);
  guid_bytes_t parsed{};
  EXPECT_TRUE(parse_guid(format_guid(a), parsed));
  EXPECT_EQ(parsed, a);
  // 2020-01-01 in file time: the clock is the system's, not zero.
  EXPECT_GT(in.file_time_now(), 0x01D5C03669C54000ull);

  manifests::manifest m;
  controls::control_record_t user;
  user.type = controls::kind_edit;
  user.text = "https://bank.test/";
  user.key = "u";
  // A manifest built from one edit control takes its id from the GUID source. Braces plus 32 hex
  // digits and 4 dashes give 38 characters, and the id must not be the all-zero GUID.
  create_manifest_from_controls(in, {user}, m);
  EXPECT_NE(m.id, "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(m.id.size(), 38u);
}

}  // namespace
}  // namespace qvext::training
