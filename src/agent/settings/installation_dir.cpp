/*
 * Chooses the installation directory from the registry and environment values already gathered,
 * and builds the ordered list of places to load the settings library from. Each candidate folder
 * passes through with_trailing_separator, so a file name can be appended to it directly.
 * settings_library_paths takes the module's folder from folder_of and drops a second path that
 * matches the first.
 */
#include "agent/settings/installation_dir.h"

#include "platform/utf.h"

namespace agent_settings {

namespace {

bool is_separator(char16_t c) noexcept { return c == u'\\' || c == u'/'; }

// A present value of 1 to kMaxBinDirLength characters; an empty or too-long "BinDir" falls through
// to the next source instead of ending the search.
bool usable(const std::optional<std::u16string>& bin_dir) noexcept {
  return bin_dir && !bin_dir->empty() && bin_dir->size() <= kMaxBinDirLength;
}

}  // namespace

std::u16string with_trailing_separator(std::u16string_view dir) {
  std::u16string out(dir);
  if (!out.empty() && !is_separator(out.back())) out += u'\\';
  return out;
}

std::u16string installation_dir(const installation_sources_t& sources) {
  if (usable(sources.product_bin_dir)) return with_trailing_separator(*sources.product_bin_dir);
  if (usable(sources.applications_bin_dir)) return with_trailing_separator(*sources.applications_bin_dir);
  // An empty program-files variable is treated like a missing one, so the result is "" rather than
  // the bare suffix, which would be a relative path.
  if (!sources.program_files || sources.program_files->empty()) return {};
  return with_trailing_separator(*sources.program_files) + u"corvantis\\bin\\";
}

std::u16string folder_of(std::u16string_view file_path) {
  // Scans back to the last backslash, slash or colon and keeps everything up to it: "C:\app\x.dll"
  // gives "C:\app\", "C:x.dll" gives "C:", a bare "x.dll" gives "".
  std::size_t i = file_path.size();
  while (i > 0 && !is_separator(file_path[i - 1]) && file_path[i - 1] != u':') --i;
  return std::u16string(file_path.substr(0, i));
}

std::vector<std::u16string> settings_library_paths(std::u16string_view installation_dir,
                                                   std::u16string_view module_path) {
  std::vector<std::u16string> paths;
  if (!installation_dir.empty())
    paths.push_back(with_trailing_separator(installation_dir) + kSettingsLibraryName);
  std::u16string beside = folder_of(module_path);
  if (!beside.empty()) {
    std::u16string path = beside + kSettingsLibraryName;
    // Compared ignoring ASCII case, so "C:\Bin\QvoSet.dll" and "c:\bin\QvoSet.dll" count as one
    // path and the library is tried only once.
    if (paths.empty() || !platform::iequals_ascii(paths.front(), path)) paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace agent_settings
