// The folders whose manifests the component reads. The lookup table that names the manifests
// of a page comes from another process: a name on another machine's share would make every
// page visit open that share (handing the user's network credentials to whoever runs it, and
// stalling the page while it answers), and a name anywhere on the disk would let that process
// choose which files drive recognition. A name is read only when it lies below one of the
// template roots or the installation directory; device paths ("\\?\...", "\\.\..."), network
// paths outside those folders, and names that do not resolve to a plain file are refused.
//
//   auto folders = manifests::locations::manifest_folders(locations.roots(), installation_dir);
//   if (check_manifest_name(name, folders) == manifest_refusal_t::none) load(name);
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "manifest/locations/template_roots.h"

namespace manifests::locations {

struct manifest_folders_t {
  std::vector<std::u16string> folders;  // empty entries never contain anything
  // Any local file, wherever it lies: for the page lab, whose user chooses the table and the
  // manifests it names. Device and network paths stay refused.
  bool any_local_folder = false;
};

enum class manifest_refusal_t {
  none,             // the name may be read
  device_path,      // "\\?\...", "\\.\...": the raw namespaces and devices
  network_path,     // a share of another machine, outside the manifest folders
  not_a_file,       // ".." above its start, a segment Windows would shorten, a device name
  outside_folders,  // a local file outside the manifest folders
};

// "device path", "network path", "not a plain file", "outside the manifest folders".
const char* manifest_refusal_text(manifest_refusal_t refusal) noexcept;

// Why the manifest name (a path, perhaps behind "alien|") may not be read; none when it may.
manifest_refusal_t check_manifest_name(std::u16string_view name, const manifest_folders_t& folders);

// The four template roots and the installation directory.
manifest_folders_t manifest_folders(const template_roots_t& roots, std::u16string_view installation_dir);

}  // namespace manifests::locations
