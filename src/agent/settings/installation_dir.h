// Where the installed product lives, and where the settings library is looked for. The
// registry and the environment are read by installation_dir_win32; the choice among what they
// gave is made here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace agent_settings {

// A "BinDir" value longer than this is not used (the product never writes one).
constexpr std::size_t kMaxBinDirLength = 260;

// The file name of the settings library.
inline constexpr char16_t kSettingsLibraryName[] = u"QvoSet.dll";

// What the installation directory is chosen from; none where the value or variable is absent.
struct installation_sources_t {
  std::optional<std::u16string> product_bin_dir;       // "BinDir" under the product's key
  std::optional<std::u16string> applications_bin_dir;  // "BinDir" under the applications key
  std::optional<std::u16string> program_files;         // the "ProgramFiles" variable
};

// The first non-empty "BinDir" (product key, then applications key), else the program-files
// folder followed by "corvantis\bin\"; with exactly the separators it needs at the end: a
// backslash is added unless the text ends with a backslash or a slash. Empty when all three
// are empty or absent: a relative path would load the library from wherever the process
// happens to look.
std::u16string installation_dir(const installation_sources_t& sources);

// `dir` followed by a backslash unless it already ends with a backslash or a slash ("" stays "").
std::u16string with_trailing_separator(std::u16string_view dir);

// The drive and folder of a file path, with the separator that ends them ("" without one).
std::u16string folder_of(std::u16string_view file_path);

// Where the settings library is loaded from, in order: the installation directory, then the
// folder of the component's own module. Empty folders are left out, and so is a second path
// equal to the first.
std::vector<std::u16string> settings_library_paths(std::u16string_view installation_dir,
                                                   std::u16string_view module_path);

}  // namespace agent_settings
