// Template roots under a fixed roaming directory, "C:\Users\Ann\AppData\Roaming", and no
// others: paths shorten the same on every system.
#pragma once

#include "manifest/locations/template_roots.h"

namespace qvtest {

class fixed_location_source_t final : public manifests::locations::location_source_t {
 public:
  manifests::locations::env_read_t environment(std::u16string_view name) override {
    if (name == u"APPDATA") return {u"C:\\Users\\Ann\\AppData\\Roaming", 0};
    return {std::nullopt, 203};
  }
  manifests::locations::shell_folder_read_t local_appdata_folder() override { return {true, std::nullopt}; }
  manifests::locations::bin_dir_read_t bin_dir() override { return {true, std::nullopt}; }
};

}  // namespace qvtest
