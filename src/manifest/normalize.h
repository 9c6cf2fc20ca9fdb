// What the reader does to a freshly parsed manifest so that recognition and fill-in can rely on
// its invariants: caption patterns to stars, form roles, value kinds, page URL and URL check,
// field identifiers, link resolution, quick-link use, origin.
#pragma once

#include "manifest/model.h"

namespace manifests {

void normalize_loaded(manifest& m, bool alien);

// Gives every field its form's number and an identifier (fields that have one keep it).
void assign_field_ids(form& f);

}  // namespace manifests
