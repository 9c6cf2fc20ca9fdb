// Reading manifest XML into the in-memory model.
//
//   manifests::manifest m;
//   if (manifests::loadM_properly(L"alien|C:\\...\\site.xml", m)) use(m);
//   if (manifests::load_manifest(path, m) == manifests::load_error::not_found) ...
//
// A name may begin with "alien|", which marks a manifest from a foreign source: the prefix is
// stripped and remembered in `alien`; `filename` receives the rest (UTF-8). Every operation
// reports failure after tracing it and never throw. On success the manifest holds the
// normalised record (origin 0).
#pragma once

#include <filesystem>
#include <string_view>

#include "manifest/model.h"

namespace manifests {

// Why a manifest did not load.
enum class load_error {
  none,          // it loaded
  not_found,     // there is no file of that name
  no_access,     // the file exists but cannot be opened or read to its end, or is empty
  bad_xml,       // the text is not well-formed XML or is cut short
  out_of_memory, // the reader ran out of memory
  failed,        // anything else went wrong inside the reader
};

// "none", "not found", "no access", "bad XML", "out of memory", "failed".
const char* load_error_text(load_error e) noexcept;

// Loads the file named `name` and says why it did not load. not_found and no_access leave `m`
// untouched; after bad_xml `m` holds what was read up to the error, not normalised. The failure
// is traced as loadM_properly traces it.
[[nodiscard]] load_error load_manifest(const std::filesystem::path& name, manifest& m);

// load_manifest(name, m) == load_error::none. A missing file is traced as "notfound", one that
// cannot be opened or read to its end (an empty file included) as "noaccess".
bool loadM_properly(const std::filesystem::path& name, manifest& m);

// Parses `text` (the whole document) as the manifest known under `name`.
bool loadM_properlyS(const std::filesystem::path& name, std::string_view text, manifest& m);

}  // namespace manifests
