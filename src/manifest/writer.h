// Writing a manifest as XML text: the text handed to the Agent, which stores it as a manifest
// file. One tag or attribute per line, tab indentation, defaults left out, UTF-8 without a
// byte-order mark, line feeds only.
//
//   std::string xml = manifests::write_manifest(m);  // "" for an empty manifest
//
// Everything the reader reads is written back, the process / class / caption tree included,
// so a manifest that goes back to the Agent loses nothing.
#pragma once

#include <string>

#include "manifest/model.h"

namespace manifests {

// The version written into every manifest.
inline constexpr char kFormatVersion[] = "2.4.3";

// Writes `m`. Unless the manifest is empty and has no process tree (then the result is "" and
// `m` is unchanged), `m` is updated first: `version` becomes the format version, every field's
// `rfieldindex` is recomputed from its link, and a link to a field that its form no longer
// holds is dropped.
std::string write_manifest(manifest& m);

}  // namespace manifests
