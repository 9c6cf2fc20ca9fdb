// What recognition takes from the rest of the component, each through a narrow interface so
// that tests (and the page lab) hand the data in directly: the manifests the Agent has for an
// address, the don't-prompt list, and the user's choice among several recognized forms.
// The product settings come through agent_settings::settings_t.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "include_extension/recognition/page_state.h"
#include "manifest/locations/manifest_store.h"
#include "manifest/model.h"

namespace qvext::recognition {

// The manifests the Agent has for a page's address, loaded, in load order. A manifest that
// fails to load is left out (its failure traced by the reader).
class manifest_source_t {
 public:
  virtual ~manifest_source_t() = default;
  virtual std::vector<manifests::manifest> load_for_address(std::u16string_view address) = 0;
};

// Whether the user asked not to be prompted to train pages at an address.
class dont_prompt_list_t {
 public:
  virtual ~dont_prompt_list_t() = default;
  virtual bool listed(std::u16string_view address) = 0;
};

// The form the user picks when several are recognized: a position in `state.recognized`, or
// none when the user cancels.
class form_chooser_t {
 public:
  virtual ~form_chooser_t() = default;
  virtual std::optional<std::size_t> choose(const page_state_t& state) = 0;
};

// Manifests held in memory, handed out as they are for every address.
class fixed_manifests_t final : public manifest_source_t {
 public:
  explicit fixed_manifests_t(std::vector<manifests::manifest> manifests) : manifests_(std::move(manifests)) {}
  std::vector<manifests::manifest> load_for_address(std::u16string_view address) override;

 private:
  std::vector<manifests::manifest> manifests_;
};

// The manifests a lookup table lists for the address, read anew for every page (the Agent
// rebuilds its table when manifests come and go), and only from the manifest folders.
class lookup_table_manifests_t final : public manifest_source_t {
 public:
  lookup_table_manifests_t(std::shared_ptr<manifests::locations::lookup_table_source_t> table,
                           manifests::locations::manifest_folders_t folders)
      : table_(std::move(table)), folders_(std::move(folders)) {}
  std::vector<manifests::manifest> load_for_address(std::u16string_view address) override;

 private:
  std::shared_ptr<manifests::locations::lookup_table_source_t> table_;
  manifests::locations::manifest_folders_t folders_;
};

// Manifest files loaded with the manifest reader for every address ("alien|" names allowed);
// traced as the lookup table's loading traces ("nothing to load", "total loaded = %d").
class manifest_files_t final : public manifest_source_t {
 public:
  explicit manifest_files_t(std::vector<std::u16string> names) : names_(std::move(names)) {}
  std::vector<manifests::manifest> load_for_address(std::u16string_view address) override;

 private:
  std::vector<std::u16string> names_;
};

}  // namespace qvext::recognition
