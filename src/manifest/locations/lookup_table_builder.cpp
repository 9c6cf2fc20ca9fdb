/*
 * Builds lookup table images that walk_lookup_table() can read, either from entries added by hand
 * or from a folder of manifest files. The builder numbers directories and keeps entries in the
 * order they were added. build() then lays out the header, the buckets, the directory table, the
 * entries and one copy of each string, and chains the entries of each bucket in that order. For a
 * folder build, each "*.xml" file of the folder and of its "alien" sub-folder is loaded. Its page
 * addresses are reduced to domains, and the file gets one entry per domain; files that fail are
 * recorded with the reason.
 */
#include "manifest/locations/lookup_table_builder.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <system_error>

#include "manifest/locations/lookup_table.h"
#include "manifest/locations/url_domain.h"
#include "manifest/match_pattern.h"
#include "manifest/model.h"
#include "manifest/reader.h"
#include "platform/bytes.h"
#include "platform/utf.h"

namespace manifests::locations {

namespace {

// The gap between the bucket table and the directory table; the static_assert in build() ties the
// three sizes to kLookupDirectoriesOffset.
constexpr std::size_t kLookupReservedSize = 300;

std::string utf8_of(const std::filesystem::path& p) {
  auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

void add_key(std::vector<std::string>& keys, const std::string& address) {
  if (address.empty()) return;
  std::u16string wide = platform::utf8_to_utf16(address);
  // A "[m0]:" address is a match pattern, and its pattern text is what the domain is taken from.
  if (wide.starts_with(u"[m0]:")) wide = manifests::parse_match_pattern(wide).pattern;
  std::string key = platform::utf16_to_utf8(url_domain(wide));
  // The linear search keeps each domain once, in the order it was first found.
  if (key.empty() || std::find(keys.begin(), keys.end(), key) != keys.end()) return;
  keys.push_back(std::move(key));
}

std::vector<std::filesystem::path> xml_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // The error_code overloads make a missing or unreadable folder yield no files rather than throw.
  if (!std::filesystem::is_directory(folder, ec)) return files;
  for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
    if (!item.is_regular_file(ec)) continue;
    // The extension is compared without regard to ASCII case, so "A.XML" is listed too.
    if (platform::iequals_ascii(utf8_of(item.path().extension()), ".xml")) files.push_back(item.path());
  }
  // Sorting gives the name order that the entries, and so the chains, follow.
  std::sort(files.begin(), files.end());
  return files;
}

std::string directory_text(const std::filesystem::path& folder) {
  std::string d = utf8_of(std::filesystem::absolute(folder).lexically_normal());
  char sep = static_cast<char>(std::filesystem::path::preferred_separator);
  // "/data/m" becomes "/data/m/"; a path already ending in either separator is left as it is.
  if (d.empty() || (d.back() != '/' && d.back() != '\\')) d.push_back(sep);
  return d;
}

}  // namespace

std::uint32_t lookup_table_builder_t::add_directory(const std::string& directory) {
  // The linear search makes the same text always return the number it was first given.
  auto at = std::find(directories_.begin(), directories_.end(), directory);
  if (at != directories_.end()) return static_cast<std::uint32_t>(at - directories_.begin());
  directories_.push_back(directory);
  return static_cast<std::uint32_t>(directories_.size() - 1);
}

void lookup_table_builder_t::add_entry(const std::string& key, std::uint32_t directory,
                                       const std::string& file, bool alien) {
  // Refusing unknown numbers means build() never writes a directory number beyond the directory
  // table.
  if (directory >= directories_.size()) throw std::out_of_range("lookup table: no such directory");
  entries_.push_back({key, directory, file, alien});
}

std::uint32_t lookup_table_builder_t::entry_offset(std::size_t index) const noexcept {
  // With 2 directories, entry 3 lies at 1364 + 8 + 51 = 1423; entry_offset(entry count) is where
  // the string area starts.
  return static_cast<std::uint32_t>(kLookupDirectoriesOffset + 4 * directories_.size() +
                                    kLookupEntrySize * index);
}

std::vector<std::uint8_t> lookup_table_builder_t::build() const {
  // Every string once, in the order first used.
  std::map<std::string, std::uint32_t> string_offsets;
  std::vector<const std::string*> strings;
  // Strings begin after the last entry, at 1364 or later, so no string offset is ever 0, which the
  // walk would read as none.
  std::size_t string_area = entry_offset(entries_.size());
  std::size_t size = string_area;
  auto place = [&](const std::string& s) {
    auto [at, added] = string_offsets.try_emplace(s, 0);
    if (added) {
      at->second = static_cast<std::uint32_t>(size);
      strings.push_back(&at->first);
      // The NUL costs one byte but is never written, since the image starts zeroed.
      size += s.size() + 1;
    }
  };
  for (const auto& d : directories_) place(d);
  for (const auto& e : entries_) {
    place(e.key);
    place(e.file);
  }
  // Checked before any offset is narrowed to 32 bits.
  if (size > 0xFFFFFFFFu) throw std::length_error("lookup table: larger than 4 GiB");

  // Each entry points on to the next later entry of its bucket.
  std::vector<std::uint32_t> next(entries_.size(), 0);
  std::uint32_t first[kLookupBucketCount] = {};
  std::uint32_t last_index[kLookupBucketCount] = {};
  bool seen[kLookupBucketCount] = {};
  // Entries 0 and 2 in bucket b, with entry 1 elsewhere, give first[b] = offset(0), next[0] =
  // offset(2) and next[2] = 0, which ends the chain.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::uint8_t b = lookup_hash(entries_[i].key);
    if (!seen[b]) {
      first[b] = entry_offset(i);
      seen[b] = true;
    } else {
      next[last_index[b]] = entry_offset(i);
    }
    last_index[b] = static_cast<std::uint32_t>(i);
  }

  // Zero-filling covers the header's tail, the reserved gap, the empty buckets (0, no chain) and
  // every string's NUL.
  std::vector<std::uint8_t> image(size, 0);
  // The writer is limited to the header's 552 bytes and fills its first 28.
  platform::byte_writer header(std::span<std::uint8_t>(image.data(), kLookupHeaderSize));
  header.bytes(kLookupMagic, sizeof kLookupMagic);
  header.u32(kLookupFormatVersion);
  header.u32(static_cast<std::uint32_t>(size));
  header.u32(static_cast<std::uint32_t>(entries_.size()));
  header.u32(static_cast<std::uint32_t>(directories_.size()));
  header.u32(entry_offset(0));
  header.u32(static_cast<std::uint32_t>(string_area));
  static_assert(kLookupBucketsOffset + 4 * kLookupBucketCount + kLookupReservedSize == kLookupDirectoriesOffset);

  for (std::size_t b = 0; b < kLookupBucketCount; ++b)
    platform::store_le32(image.data() + kLookupBucketsOffset + 4 * b, first[b]);
  for (std::size_t d = 0; d < directories_.size(); ++d)
    platform::store_le32(image.data() + kLookupDirectoriesOffset + 4 * d, string_offsets.at(directories_[d]));
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::uint8_t* e = image.data() + entry_offset(i);
    platform::store_le32(e, string_offsets.at(entries_[i].key));
    platform::store_le32(e + 4, entries_[i].directory);
    platform::store_le32(e + 8, string_offsets.at(entries_[i].file));
    e[12] = entries_[i].alien ? 1 : 0;
    platform::store_le32(e + 13, next[i]);
  }
  for (const std::string* s : strings) {
    std::uint32_t at = string_offsets.at(*s);
    std::copy(s->begin(), s->end(), image.begin() + at);
  }
  return image;
}

std::vector<std::string> manifest_keys(const std::filesystem::path& manifest_file, std::string& problem) {
  manifests::manifest m;
  manifests::load_error e = manifests::load_manifest(manifest_file, m);
  // A file that does not load gets the loader's error text and no keys.
  if (e != manifests::load_error::none) {
    problem = manifests::load_error_text(e);
    return {};
  }
  std::vector<std::string> keys;
  for (const manifests::form& f : m.forms) {
    add_key(keys, f.detection.web_ourl);
    add_key(keys, f.detection.web_murl);
    add_key(keys, f.detection.web_qurl);
  }
  // Every empty result therefore comes with a problem set.
  if (keys.empty()) problem = "no page address";
  return keys;
}

folder_table_t build_lookup_table_from_folder(const std::filesystem::path& folder) {
  folder_table_t out;
  lookup_table_builder_t builder;
  auto add_folder = [&](const std::filesystem::path& dir, bool alien) {
    std::vector<std::filesystem::path> files = xml_files(dir);
    // A folder without manifest files takes no directory number, so the main folder, added first,
    // is number 0 whenever it has files.
    if (files.empty()) return;
    std::uint32_t number = builder.add_directory(directory_text(dir));
    for (const auto& file : files) {
      folder_manifest_t item{file, alien, {}, {}};
      item.keys = manifest_keys(file, item.problem);
      // A file with no keys is still listed in out.manifests, with its problem, but adds no
      // entries.
      for (const auto& key : item.keys) builder.add_entry(key, number, utf8_of(file.filename()), alien);
      out.manifests.push_back(std::move(item));
    }
  };
  add_folder(folder, false);
  add_folder(folder / "alien", true);
  out.image = builder.build();
  return out;
}

}  // namespace manifests::locations
