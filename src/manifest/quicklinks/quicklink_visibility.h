// Which quick links the user sees. Template quick links (their manifest lies in the templates
// root, shown as "zek::") are hidden where the user's own quick link covers the same target or
// the list-wide texts name the target.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/quicklinks/quicklink_file.h"

namespace manifests::quicklinks {

// The comparison key of a record: an application record's `dlgpath` (expanded when `expand` is
// given), otherwise its `url` cut before the first "?".
std::string record_key(const quicklink_record_t& record,
                       const std::function<std::string(std::string_view)>* expand = nullptr);

struct visibility_services_t {
  // A manifest path as shown: lower case, template roots replaced by their prefixes.
  std::function<std::u16string(std::u16string_view)> shorten;
  // Environment variables ("%NAME%") replaced by their values.
  std::function<std::string(std::string_view)> expand;
};

// Sets `list.visible`; an empty record list also clears the list-wide texts. Keys, the items
// of the list-wide texts (surrounding blanks ignored) and the "zek::" prefix compare without
// regard to ASCII case.
void settle_visible(quicklink_list_t& list, const visibility_services_t& services);

}  // namespace manifests::quicklinks
