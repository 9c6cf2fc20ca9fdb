// qvfflab domain, shorten and lookup: where manifests live and which ones a page gets.
//
//   qvfflab domain URL              the domain the lookup table is keyed by
//   qvfflab shorten PATH            a path as trace lines show it (roots from the environment:
//                                   APPDATA, LOCALAPPDATA, ProgramFiles)
//   qvfflab lookup build DIR IMAGE  a lookup table image from the manifests of DIR (and of
//                                   DIR/alien, listed as foreign)
//   qvfflab lookup IMAGE URL        the manifest names the walk finds for URL in IMAGE
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "manifest/locations/lookup_table.h"
#include "manifest/locations/lookup_table_builder.h"
#include "manifest/locations/template_roots.h"
#include "manifest/locations/url_domain.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "qvfflab/commands.h"
#include "qvfflab/lab_output.h"

namespace {

using nlohmann::ordered_json;
namespace ml = manifests::locations;

std::string narrow(std::u16string_view s) { return platform::utf16_to_utf8(s); }

// Each usage helper returns 2, the lab's exit status for a usage error.
int domain_usage() {
  std::fprintf(stderr, "usage: qvfflab domain URL\n");
  return 2;
}
int shorten_usage() {
  std::fprintf(stderr, "usage: qvfflab shorten PATH\n");
  return 2;
}
int lookup_usage() {
  std::fprintf(stderr, "usage: qvfflab lookup build DIR IMAGE | lookup IMAGE URL\n");
  return 2;
}

// The folder check comes first, so a missing or non-folder DIR fails before any image file is
// created.
int build(const char* dir, const char* image_path) {
  std::filesystem::path folder = qvfflab::path_arg(dir);
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::fprintf(stderr, "qvfflab: %s is not a folder\n", dir);
    return 1;
  }
  // Per the command's usage text, the builder takes the manifests of DIR and of DIR/alien; the
  // alien ones are flagged in the JSON.
  ml::folder_table_t built = ml::build_lookup_table_from_folder(folder);
  std::ofstream out(qvfflab::path_arg(image_path), std::ios::binary);
  out.write(reinterpret_cast<const char*>(built.image.data()), static_cast<std::streamsize>(built.image.size()));
  out.close();
  // The stream is tested after close. A failed open, a failed write or a failed flush all end
  // here, and no JSON is printed.
  if (!out) {
    std::fprintf(stderr, "qvfflab: cannot write %s\n", image_path);
    return 1;
  }
  ordered_json manifests = ordered_json::array();
  for (const auto& m : built.manifests) {
    // Only the file name is shown, converted byte for byte from UTF-8 into a std::string for JSON.
    auto u8 = m.path.filename().u8string();
    ordered_json j;
    j["file"] = std::string(u8.begin(), u8.end());
    j["alien"] = m.alien;
    j["keys"] = m.keys;
    // "problem" is present only for a manifest the builder reported trouble with.
    if (!m.problem.empty()) j["problem"] = m.problem;
    manifests.push_back(std::move(j));
  }
  ordered_json j;
  j["image"] = image_path;
  j["size"] = built.image.size();
  j["manifests"] = std::move(manifests);
  qvfflab::print_json(j);
  return 0;
}

int walk(const char* image_path, const char* url_arg) {
  auto image = platform::read_file(qvfflab::path_arg(image_path));
  if (!image) {
    std::fprintf(stderr, "qvfflab: cannot read %s\n", image_path);
    return 1;
  }
  std::u16string url = platform::utf8_to_utf16(url_arg);
  // The table is keyed by domain, not by full URL, so the URL is first cut down to its domain.
  std::string domain = narrow(ml::url_domain(url));
  // The span views the file's bytes in place without copying; `image` must outlive `walk`.
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(image->data()), image->size());
  ml::walk_result_t walk = ml::walk_lookup_table(bytes, domain);
  std::string names = ml::manifest_names(walk.entries);

  ordered_json entries = ordered_json::array();
  for (const auto& e : walk.entries)
    entries.push_back({{"alien", e.alien}, {"directory", e.directory}, {"file", e.file}});
  ordered_json list = ordered_json::array();
  // manifest_names returns newline-separated names, split here. "a\nb" gives ["a","b"], "a\n"
  // gives ["a"], "a\n\nb" keeps an empty name between, and an empty string gives [].
  for (std::size_t start = 0; start < names.size();) {
    std::size_t end = names.find('\n', start);
    if (end == std::string::npos) end = names.size();
    list.push_back(names.substr(start, end - start));
    start = end + 1;
  }
  ordered_json j;
  j["url"] = url_arg;
  j["domain"] = domain;
  // The bucket that lookup_hash derives from the domain is shown, to help explain which entries
  // the walk visited.
  j["bucket"] = ml::lookup_hash(domain);
  j["names"] = std::move(list);
  j["entries"] = std::move(entries);
  j["walk"] = ml::walk_end_text(walk.end);
  qvfflab::print_json(j);
  // The JSON is printed even when the walk stops early, so the partial names stay visible; only
  // the exit status and the stderr line mark the failure.
  if (walk.end != ml::walk_end_t::complete) {
    std::fprintf(stderr, "qvfflab: %s: the walk ended early: %s\n", image_path, ml::walk_end_text(walk.end));
    return 1;
  }
  return 0;
}

}  // namespace

namespace qvfflab {

int run_domain(int argc, char** argv) {
  // argv[0] is the subcommand word itself, so argc 2 means exactly one URL.
  if (argc != 2) return domain_usage();
  std::u16string url = platform::utf8_to_utf16(argv[1]);
  ordered_json j;
  j["url"] = argv[1];
  j["domain"] = narrow(ml::url_domain(url));
  print_json(j);
  return 0;
}

int run_shorten(int argc, char** argv) {
  if (argc != 2) return shorten_usage();
  ml::environment_location_source_t source;
  // The roots come from the environment variables named in the command's usage text. They are
  // listed with the result so the shortening can be checked against them.
  ml::template_roots_t roots = ml::compute_template_roots(source);
  ordered_json root_list = ordered_json::array();
  for (const auto& r : roots) root_list.push_back({{"prefix", narrow(r.prefix)}, {"directory", narrow(r.directory)}});
  ordered_json j;
  j["path"] = argv[1];
  j["shown"] = narrow(ml::shorten_path(platform::utf8_to_utf16(argv[1]), roots));
  j["roots"] = std::move(root_list);
  print_json(j);
  return 0;
}

int run_lookup(int argc, char** argv) {
  // "build" as the first word always means building. So `lookup build X` with three words is a
  // usage error, not a walk of an image named build.
  if (argc == 4 && std::strcmp(argv[1], "build") == 0) return build(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "build") != 0) return walk(argv[1], argv[2]);
  return lookup_usage();
}

}  // namespace qvfflab
