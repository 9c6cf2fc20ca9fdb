/*
 * Three manifest sources answer load_for_address: a fixed in-memory list returned as it is, named
 * files read one by one through the manifest reader whatever the address, and a manifest store
 * built anew on every call over the shared lookup table and the folders.
 */
#include "include_extension/recognition/recognition_sources.h"

#include <filesystem>

#include "manifest/reader.h"
#include "tracecore/trace.h"

namespace qvext::recognition {

std::vector<manifests::manifest> fixed_manifests_t::load_for_address(std::u16string_view) {
  if (manifests_.empty()) QV_TRACE("nothing to load");
  return manifests_;
}

std::vector<manifests::manifest> manifest_files_t::load_for_address(std::u16string_view) {
  std::vector<manifests::manifest> loaded;
  if (names_.empty()) {
    QV_TRACE("nothing to load");
    return loaded;
  }
  for (const std::u16string& name : names_) {
    manifests::manifest m;
    // A file the reader rejects is dropped, so the count traced can be lower than the number of
    // names.
    if (manifests::loadM_properly(std::filesystem::path(name), m)) loaded.push_back(std::move(m));
  }
  QV_TRACE("total loaded = %d", int(loaded.size()));
  return loaded;
}

std::vector<manifests::manifest> lookup_table_manifests_t::load_for_address(std::u16string_view address) {
  manifests::locations::manifest_store_t store(*table_, folders_);
  std::vector<manifests::manifest> list;
  store.load_manifests_for_url(address, list);
  return list;
}

}  // namespace qvext::recognition
