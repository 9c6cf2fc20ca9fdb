// Reading manifest XML into the in-memory model.
//
//   manifests::manifest m;
//   if (manifests::loadM_properly(L"alien|C:\\...\\site.xml", m)) use(m);
//
// A name may begin with "alien|", which marks a manifest from a foreign source: the prefix is
// stripped and remembered in `alien`; `filename` receives the rest (UTF-8). Both operations
// return false after tracing the failure and never throw. On success the manifest holds the
// normalised record (origin 0).
#pragma once

#include <filesystem>
#include <string_view>

#include "manifest/model.h"

namespace manifests {

// Loads the file named `name`. A missing file fails with "notfound", one that cannot be opened
// or mapped (an empty file included) with "noaccess"; both leave `m` untouched.
bool loadM_properly(const std::filesystem::path& name, manifest& m);

// Parses `text` (the whole document) as the manifest known under `name`.
bool loadM_properlyS(const std::filesystem::path& name, std::string_view text, manifest& m);

}  // namespace manifests
