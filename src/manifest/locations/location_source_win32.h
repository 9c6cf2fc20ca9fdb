// Where the template directories are on Windows: the environment, the shell's local
// application data folder ("SHGetFolderPathW" from "SHFOLDER.DLL", loaded when needed) and the
// installation's binary directory ("BinDir" under HKEY_LOCAL_MACHINE
// "SOFTWARE\Corvantis\Applications", in the 32-bit view the product writes).
#pragma once

#include "manifest/locations/template_roots.h"

namespace manifests::locations {

class win32_location_source_t final : public location_source_t {
 public:
  env_read_t environment(std::u16string_view name) override;
  shell_folder_read_t local_appdata_folder() override;
  bin_dir_read_t bin_dir() override;
};

// The process's roots, computed from the Windows source on first use.
template_locations_t& process_template_locations();

}  // namespace manifests::locations
