/*
 * Turns a page address into loaded manifests. manifest_names_for_url opens a fresh view from the
 * table source, walks it for the address's domain and returns the listed names joined by line
 * feeds. load_manifests_for_url splits that text, checks each name against folders_ and hands the
 * accepted ones to the reader. image_table_source_t serves views over its own vector, so those
 * views must not outlive it.
 */
#include "manifest/locations/manifest_store.h"

#include <filesystem>

#include "manifest/locations/lookup_table.h"
#include "manifest/locations/url_domain.h"
#include "manifest/reader.h"
#include "platform/utf.h"
#include "tracecore/guard.h"
#include "tracecore/trace.h"

namespace manifests::locations {

namespace {

class image_view_t final : public lookup_table_view_t {
 public:
  explicit image_view_t(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}
  std::span<const std::uint8_t> bytes() const noexcept override { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Through UTF-8, which a path converts the same way on every system.
std::filesystem::path path_of(std::u16string_view name) {
  std::string utf8 = platform::utf16_to_utf8(name);
  // The std::u8string constructor makes the path read the bytes as UTF-8 rather than in the narrow
  // native encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

std::unique_ptr<lookup_table_view_t> image_table_source_t::open() {
  return std::make_unique<image_view_t>(image_);
}

std::u16string manifest_store_t::manifest_names_for_url(std::u16string_view url) {
  QV_TRACE("cached_url");
  std::unique_ptr<lookup_table_view_t> view = table_.open();
  if (!view) return {};
  std::string domain = platform::utf16_to_utf8(url_domain(url));
  std::string names = manifest_names(walk_lookup_table(view->bytes(), domain).entries);
  // The names are already copied out of the table, so the view is released before the conversion
  // rather than held longer.
  view.reset();
  return platform::utf8_to_utf16(names);
}

std::size_t manifest_store_t::load_manifests_for_url(std::u16string_view url,
                                                     std::vector<manifests::manifest>& list) {
  list.clear();
  std::u16string names = manifest_names_for_url(url);
  if (names.empty()) {
    QV_TRACE("nothing to load");
    return 0;
  }
  std::size_t start = 0;
  // The `<=` also handles the text after the last line feed: "a\nb" gives "a" (0..1) and "b"
  // (2..3), then start 4 ends the loop; a trailing line feed yields one empty name.
  while (start <= names.size()) {
    std::size_t end = names.find(u'\n', start);
    if (end == std::u16string::npos) end = names.size();
    std::u16string_view name(names.data() + start, end - start);
    // Empty names are neither checked, traced nor loaded.
    const manifest_refusal_t refusal = name.empty() ? manifest_refusal_t::none : check_manifest_name(name, folders_);
    if (refusal != manifest_refusal_t::none) {
      const std::string text = std::string("manifest refused (") + manifest_refusal_text(refusal) + "): '" +
                               platform::utf16_to_utf8(name) + "'";
      QV_TRACE_ERROR(text.c_str(), tracecore::status_failure);
    } else if (!name.empty()) {
      manifests::manifest m;
      if (manifests::loadM_properly(path_of(name), m)) list.push_back(std::move(m));
    }
    start = end + 1;
  }
  QV_TRACE("total loaded = %d", static_cast<int>(list.size()));
  return list.size();
}

}  // namespace manifests::locations
