/*
 * Builds the four template roots from a location source and uses them to shorten paths for traces.
 * Each root's directory is joined to its tail and folded by the same normalise that shorten_path
 * applies to the path, so the two sides agree character for character apart from separators.
 * template_locations_t computes the roots on its first roots() call and reuses them afterwards.
 */
#include "manifest/locations/template_roots.h"

#include <algorithm>

#include "platform/platform.h"
#include "platform/utf.h"
#include "tracecore/trace.h"

namespace manifests::locations {

namespace {

bool is_separator(char16_t c) noexcept { return c == u'\\' || c == u'/'; }

// Lower case for the letters a Windows path is likely to hold: ASCII and Latin-1. The same
// function folds the roots and the path, so both sides always agree.
char16_t lower_char(char16_t c) noexcept {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // 0xC0 to 0xDE are the Latin-1 capitals, each 32 below its lower case; 0xD7 is the
  // multiplication sign, which has no case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

// Every "\" and "/" becomes the first separator of the text, then everything is lower case.
std::u16string normalise(std::u16string_view text) {
  std::u16string out(text);
  auto first = std::find_if(out.begin(), out.end(), is_separator);
  // For example "C:/Users\x" gives "c:/users/x".
  char16_t sep = first == out.end() ? u'\\' : *first;
  for (char16_t& c : out) c = is_separator(c) ? sep : lower_char(c);
  return out;
}

// `directory` followed by `tail`, with one separator between them; empty when there is no
// directory (an empty root never matches).
std::u16string root_of(const std::optional<std::u16string>& directory, std::u16string_view tail) {
  if (!directory || directory->empty()) return {};
  std::u16string r = *directory;
  // The tails all end in a backslash, so every non-empty root ends in a separator.
  if (!is_separator(r.back())) r.push_back(u'\\');
  r.append(tail);
  return normalise(r);
}

bool same_path_char(char16_t a, char16_t b) noexcept {
  return a == b || (is_separator(a) && is_separator(b));
}

}  // namespace

env_read_t environment_location_source_t::environment(std::u16string_view name) {
  auto v = platform::get_env(platform::utf16_to_utf8(name));
  if (!v || v->empty()) return {};
  return {platform::utf8_to_utf16(*v), 0};
}

template_roots_t compute_template_roots(location_source_t& source) {
  // Each directory starts empty and stays so when its lookup fails, and shorten_path and
  // manifest_folders both skip empty directories.
  template_roots_t roots{{{{}, u"zek::"}, {{}, u"zem::"}, {{}, u"usr::"}, {{}, u"dbg::"}}};

  env_read_t appdata = source.environment(u"APPDATA");
  if (!appdata.value)
    QV_TRACE_ERROR("failed to get appdata", tracecore::status_from_last_error(appdata.error));
  roots[0].directory = root_of(appdata.value, u"Corvantis\\ZEM\\Templates\\");
  roots[1].directory = root_of(appdata.value, u"Corvantis\\ZEM\\");

  std::optional<std::u16string> local = source.environment(u"LOCALAPPDATA").value;
  if (!local) {
    shell_folder_read_t folder = source.local_appdata_folder();
    if (!folder.function_found) QV_TRACE("no SHGetFolderPath_");
    if (folder.value && !folder.value->empty()) local = folder.value;
  }
  if (!local) QV_TRACE("failed to get localappdata");
  roots[2].directory = root_of(local, u"Corvantis\\ZEM\\");

  bin_dir_read_t bin = source.bin_dir();
  std::optional<std::u16string> bin_directory;
  // An opened key wins even without a value: root_of then leaves the root empty and ProgramFiles
  // is not read.
  if (bin.key_opened) {
    bin_directory = bin.value;
  } else if (auto program_files = source.environment(u"ProgramFiles").value) {
    std::u16string d = *program_files;
    if (!is_separator(d.back())) d.push_back(u'\\');
    bin_directory = d + u"corvantis\\bin\\";
  }
  roots[3].directory = root_of(bin_directory, u"templates\\");
  return roots;
}

std::u16string shorten_path(std::u16string_view path, const template_roots_t& roots) {
  std::u16string out = normalise(path);
  for (const template_root_t& root : roots) {
    if (root.directory.empty()) continue;
    auto at = std::search(out.begin(), out.end(), root.directory.begin(), root.directory.end(),
                          same_path_char);
    if (at == out.end()) continue;
    // Only the first root in array order is replaced, and zek's directory lies inside zem's:
    // "...\corvantis\zem\templates\a.xml" becomes "zek::a.xml", where trying zem first would give
    // "zem::templates\a.xml".
    out.replace(at, at + static_cast<std::ptrdiff_t>(root.directory.size()), root.prefix);
    break;
  }
  return out;
}

const template_roots_t& template_locations_t::roots() {
  // Computed on the first call, so the traces of compute_template_roots appear once per object.
  if (!roots_) roots_ = compute_template_roots(source_);
  return *roots_;
}

}  // namespace manifests::locations
