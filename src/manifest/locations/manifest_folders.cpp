/*
 * Decides whether a manifest name read from the lookup table may be opened, against folders that
 * manifest_folders gathers from the non-empty template roots and the installation directory.
 * check_manifest_name drops one "alien|" prefix and refuses device paths and names the platform
 * does not find lexically normal. It then accepts a name below any folder, and only after that
 * refuses network paths and, unless any_local_folder is set, other local names.
 */
#include "manifest/locations/manifest_folders.h"

#include <algorithm>

#include "platform/paths.h"

namespace manifests::locations {

const char* manifest_refusal_text(manifest_refusal_t refusal) noexcept {
  switch (refusal) {
    case manifest_refusal_t::none: return "none";
    case manifest_refusal_t::device_path: return "device path";
    case manifest_refusal_t::network_path: return "network path";
    case manifest_refusal_t::not_a_file: return "not a plain file";
    case manifest_refusal_t::outside_folders: return "outside the manifest folders";
  }
  return "?";
}

manifest_refusal_t check_manifest_name(std::u16string_view name, const manifest_folders_t& folders) {
  const std::u16string_view alien = u"alien|";
  if (name.substr(0, alien.size()) == alien) name.remove_prefix(alien.size());
  const platform::path_kind_t kind = platform::path_kind(name);
  if (kind == platform::path_kind_t::device) return manifest_refusal_t::device_path;
  if (!platform::lexically_normal_path(name)) return manifest_refusal_t::not_a_file;
  // A share may be one of the folders themselves (a roaming profile kept on a server): the
  // user's own configuration chose that server, not the table.
  const bool below = std::any_of(folders.folders.begin(), folders.folders.end(), [&](const std::u16string& folder) {
    // An empty folder is skipped, so it never admits a name.
    return !folder.empty() && platform::path_is_below(name, folder);
  });
  if (below) return manifest_refusal_t::none;
  // Tested after the folders, so a share that is itself one of the folders is accepted;
  // any_local_folder never admits a share.
  if (kind == platform::path_kind_t::network) return manifest_refusal_t::network_path;
  return folders.any_local_folder ? manifest_refusal_t::none : manifest_refusal_t::outside_folders;
}

manifest_folders_t manifest_folders(const template_roots_t& roots, std::u16string_view installation_dir) {
  manifest_folders_t out;
  for (const template_root_t& root : roots)
    if (!root.directory.empty()) out.folders.push_back(root.directory);
  if (!installation_dir.empty()) out.folders.emplace_back(installation_dir);
  return out;
}

}  // namespace manifests::locations
