// Paths compared as the file system compares them: what lies below a folder, what is a network
// or device path, and the spellings that would let a path step out of its folder.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/paths.h"

namespace {

using platform::path_kind_t;

TEST(PathKind, TellsNetworkAndDevicePathsFromLocalOnes) {
  const struct {
    const char* what;
    std::u16string_view path;
    path_kind_t kind;
  } cases[] = {
      {.what = "a drive path", .path = u"C:\\Users\\a\\m.xml", .kind = path_kind_t::local},
      {.what = "relative", .path = u"m.xml", .kind = path_kind_t::local},
      {.what = "a share", .path = u"\\\\server\\share\\m.xml", .kind = path_kind_t::network},
      {.what = "a share with forward slashes", .path = u"//server/share/m.xml", .kind = path_kind_t::network},
      {.what = "a share written with both", .path = u"\\/server\\share", .kind = path_kind_t::network},
      {.what = "the raw namespace", .path = u"\\\\?\\C:\\m.xml", .kind = path_kind_t::device},
      {.what = "a raw share", .path = u"\\\\?\\UNC\\server\\share\\m.xml", .kind = path_kind_t::device},
      {.what = "a device", .path = u"\\\\.\\pipe\\x", .kind = path_kind_t::device},
      {.what = "the NT namespace", .path = u"\\??\\C:\\m.xml", .kind = path_kind_t::device},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::path_kind(c.path), c.kind);
  }
}

// Separators become single backslashes, dots are resolved, and a folder's trailing separator goes,
// except at a drive's root. For C:\a\.\b\..\c.xml the dot is dropped, then b and dot-dot cancel,
// leaving C:\a\c.xml. A share's server and share names count as its root, so dot-dot may not climb
// past them.
TEST(LexicallyNormalPath, ResolvesDotsAndRefusesWhatIsNoPlainFile) {
  const struct {
    const char* what;
    std::u16string_view path;
    // nullopt is the answer for anything that is no plain file path: climbing above the root, a
    // share with no share name, a name ending in a dot or in blanks after dot-dot, a device name
    // with or without an extension, and the raw namespace. console.xml passes because its stem is
    // not a device name.
    std::optional<std::u16string> normal;
  } cases[] = {
      {.what = "separators made one", .path = u"C:/a\\b//c.xml", .normal = u"C:\\a\\b\\c.xml"},
      {.what = "dot and dot-dot", .path = u"C:\\a\\.\\b\\..\\c.xml", .normal = u"C:\\a\\c.xml"},
      {.what = "a folder's trailing separator", .path = u"C:\\a\\", .normal = u"C:\\a"},
      {.what = "the drive's root", .path = u"C:\\", .normal = u"C:\\"},
      {.what = "a share keeps its two names", .path = u"\\\\s\\sh\\a\\..\\m.xml", .normal = u"\\\\s\\sh\\m.xml"},
      {.what = "dot-dot above the drive", .path = u"C:\\..\\m.xml", .normal = std::nullopt},
      {.what = "dot-dot above the share", .path = u"\\\\s\\sh\\..\\other\\m.xml", .normal = std::nullopt},
      {.what = "a share without its name", .path = u"\\\\server", .normal = std::nullopt},
      {.what = "dot-dot and blanks: the file system's dot-dot", .path = u"C:\\a\\..  \\m.xml", .normal = std::nullopt},
      {.what = "a trailing dot", .path = u"C:\\a.\\m.xml", .normal = std::nullopt},
      {.what = "a device name", .path = u"C:\\a\\CON", .normal = std::nullopt},
      {.what = "a device name with an extension", .path = u"C:\\a\\com1.xml", .normal = std::nullopt},
      {.what = "a name that only starts like one", .path = u"C:\\a\\console.xml", .normal = u"C:\\a\\console.xml"},
      {.what = "the raw namespace", .path = u"\\\\?\\C:\\m.xml", .normal = std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::lexically_normal_path(c.path), c.normal);
  }
}

TEST(PathIsBelow, ComparesAsTheFileSystemDoes) {
  const struct {
    const char* what;
    std::u16string_view path;
    std::u16string_view folder;
    // A relative or empty folder, or a device path on either side, never gives true.
    bool below;
  } cases[] = {
      {.what = "a file in the folder", .path = u"C:\\t\\m.xml", .folder = u"C:\\t\\", .below = true},
      {.what = "deeper, other case and separators", .path = u"c:/T/sub/M.xml", .folder = u"C:\\t", .below = true},
      {.what = "Latin-1 letters fold", .path = u"C:\\\u00C9t\\m.xml", .folder = u"c:\\\u00E9t\\", .below = true},
      {.what = "the folder itself", .path = u"C:\\t\\", .folder = u"C:\\t\\", .below = false},
      {.what = "a sibling that starts alike", .path = u"C:\\tx\\m.xml", .folder = u"C:\\t", .below = false},
      {.what = "out again through dot-dot", .path = u"C:\\t\\..\\m.xml", .folder = u"C:\\t\\", .below = false},
      {.what = "in through dot-dot", .path = u"C:\\x\\..\\t\\m.xml", .folder = u"C:\\t\\", .below = true},
      {.what = "another drive", .path = u"D:\\t\\m.xml", .folder = u"C:\\t\\", .below = false},
      {.what = "a share below a share", .path = u"\\\\s\\sh\\p\\m.xml", .folder = u"\\\\s\\sh\\p", .below = true},
      {.what = "a share below a drive folder", .path = u"\\\\s\\sh\\m.xml", .folder = u"C:\\", .below = false},
      {.what = "a relative folder contains nothing", .path = u"t\\m.xml", .folder = u"t", .below = false},
      {.what = "an empty folder contains nothing", .path = u"C:\\m.xml", .folder = u"", .below = false},
      {.what = "a device path is inside nothing", .path = u"\\\\?\\C:\\t\\m.xml", .folder = u"C:\\t", .below = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::path_is_below(c.path, c.folder), c.below);
  }
}

}  // namespace
