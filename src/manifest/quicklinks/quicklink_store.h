// The quick links of the installation: read from the file the setting "quicklink_filename"
// names, afresh for every lookup, and resolved by the number the browser extension shows.
//
//   manifests::quicklinks::quicklink_store_t store(settings, locations, environment);
//   auto info = store.get_quicklinkinfo(2);   // the first visible quick link
//   if (info.found) open_and_fill(info.url, info.manifest, info.profile);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "agent/settings/settings.h"
#include "manifest/locations/template_roots.h"
#include "manifest/quicklinks/quicklink_file.h"

namespace manifests::quicklinks {

// The running system's files and environment.
class system_quicklink_environment_t final : public quicklink_environment_t {
 public:
  bool exists(std::u16string_view path) override;
  std::string expand(std::string_view text) override;
};

struct quicklink_info_t {
  bool found = false;
  std::string url;       // empty for an application quick link
  std::string manifest;
  std::int32_t profile = 0;
};

class quicklink_store_t {
 public:
  quicklink_store_t(agent_settings::settings_t& settings, manifests::locations::template_locations_t& locations,
                    quicklink_environment_t& environment) noexcept
      : settings_(settings), locations_(locations), environment_(environment) {}

  // The records, list-wide texts and visible list of the file as it is now; empty when the
  // setting names no file or the file does not exist.
  quicklink_list_t load();

  // Quick link `number` is visible record number - 2 (so 0 and 1 are never valid). Runs in the
  // trace scope "get_quicklinkinfo"; a bad number, and any failure, is traced as
  // "bad quicklink id = %d" and gives found false.
  quicklink_info_t get_quicklinkinfo(std::int32_t number) noexcept;

 private:
  agent_settings::settings_t& settings_;
  manifests::locations::template_locations_t& locations_;
  quicklink_environment_t& environment_;
};

}  // namespace manifests::quicklinks
