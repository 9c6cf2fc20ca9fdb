// Which manifests belong to a page: the names the lookup table lists for the page's domain,
// and those manifests loaded, when they lie in the manifest folders (manifest_folders.h). Where
// the table comes from is a lookup_table_source_t: the Agent's shared memory on Windows
// (lookup_table_win32.h), an image in memory in tests and the page lab.
//
//   manifests::locations::manifest_store_t store(table_source, folders);
//   std::vector<manifests::manifest> list;
//   store.load_manifests_for_url(u"https://login.example.com/", list);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/locations/manifest_folders.h"
#include "manifest/model.h"

namespace manifests::locations {

// The bytes of an opened table; they stay readable while the view lives.
class lookup_table_view_t {
 public:
  virtual ~lookup_table_view_t() = default;
  virtual std::span<const std::uint8_t> bytes() const noexcept = 0;
};

class lookup_table_source_t {
 public:
  virtual ~lookup_table_source_t() = default;
  // The table as it is now, or nullptr when there is none (the Agent is not running).
  virtual std::unique_ptr<lookup_table_view_t> open() = 0;
};

// A table image held in memory.
class image_table_source_t final : public lookup_table_source_t {
 public:
  explicit image_table_source_t(std::vector<std::uint8_t> image) : image_(std::move(image)) {}
  std::unique_ptr<lookup_table_view_t> open() override;

 private:
  std::vector<std::uint8_t> image_;
};

class manifest_store_t {
 public:
  manifest_store_t(lookup_table_source_t& table, manifest_folders_t folders) noexcept
      : table_(table), folders_(std::move(folders)) {}

  // The manifest names (wide) the table lists for the domain of `url`, one per line, separated
  // by line feeds; empty when there is no table or it lists nothing. Traces "cached_url".
  std::u16string manifest_names_for_url(std::u16string_view url);

  // Empties `list`, then loads every manifest named for `url` that loads, in name order; those
  // that fail are traced by the reader and skipped. A name outside the manifest folders is
  // never opened: it is traced as an error ("manifest refused (REASON): 'NAME'") and skipped.
  // Traces "nothing to load" when no name is listed and "total loaded = %d" otherwise. Returns
  // the number loaded.
  std::size_t load_manifests_for_url(std::u16string_view url, std::vector<manifests::manifest>& list);

 private:
  lookup_table_source_t& table_;
  manifest_folders_t folders_;
};

}  // namespace manifests::locations
