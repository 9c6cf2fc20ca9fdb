// Builds lookup table images in the layout of lookup_table.h: what the development Agent
// publishes, and what the page lab and the tests walk.
//
// The 552-byte header, which the component does not read, describes the image for tools:
//   0  "QVLT"                    4  format version (1)
//   8  size of the image         12 number of entries
//   16 number of directories     20 offset of the first entry
//   24 offset of the string area; the rest is zero.
// After it come the bucket table, 300 zero bytes, the directory table, the entries in the
// order they were added (17 bytes each) and the strings, each stored once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace manifests::locations {

inline constexpr char kLookupMagic[4] = {'Q', 'V', 'L', 'T'};
inline constexpr std::uint32_t kLookupFormatVersion = 1;

class lookup_table_builder_t {
 public:
  // The number of `directory` (UTF-8, ending in a separator); the same text gives the same
  // number.
  std::uint32_t add_directory(const std::string& directory);
  // An entry for the domain `key` (UTF-8). Entries of one bucket are chained in the order
  // they are added.
  void add_entry(const std::string& key, std::uint32_t directory, const std::string& file, bool alien);

  std::size_t entry_count() const noexcept { return entries_.size(); }
  // Where entry `index` lies in the built image.
  std::uint32_t entry_offset(std::size_t index) const noexcept;

  std::vector<std::uint8_t> build() const;

 private:
  struct entry_t {
    std::string key;
    std::uint32_t directory;
    std::string file;
    bool alien;
  };
  std::vector<std::string> directories_;
  std::vector<entry_t> entries_;
};

// One manifest file that a folder build listed, or left out.
struct folder_manifest_t {
  std::filesystem::path path;
  bool alien = false;
  std::vector<std::string> keys;  // the domains it is listed under; empty when left out
  std::string problem;            // why it was left out ("" when listed)
};

struct folder_table_t {
  std::vector<std::uint8_t> image;
  std::vector<folder_manifest_t> manifests;  // in the order they were read
};

// The domains a manifest file is listed under: the domain (url_domain) of every page address of
// its forms (the page URL, the matching URL and the quick-link URL; of a "[m0]:" pattern its
// pattern text), each once, in the order found.
std::vector<std::string> manifest_keys(const std::filesystem::path& manifest_file, std::string& problem);

// Builds a table from the "*.xml" manifests of `folder` (in name order) and of its sub-folder
// "alien" (listed as manifests from a foreign source). A file that does not load, or that
// names no page address, is left out and reported. The directories are stored as the
// absolute folder paths with a trailing separator.
folder_table_t build_lookup_table_from_folder(const std::filesystem::path& folder);

}  // namespace manifests::locations
