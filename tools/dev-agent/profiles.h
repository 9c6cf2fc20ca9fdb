// The profiles the development Agent answers fill-in requests with, read from a small text
// file. The values are test data, never real credentials.
//
//   # comment
//   profile Work account          starts a profile (its name follows the word)
//   manifest bank.xml             ties the profile to a manifest (optional)
//   username|User name|alice      an item: dbname|displayname|value
//   password|Password|s3cret
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace manifests {
struct manifest;
}

namespace dev_agent {

struct profile_item_t {
  std::string dbname;
  std::string displayname;
  std::string value;
};

struct profile_t {
  std::string name;
  // The manifest the profile belongs to: a full name as the component sends it, or only the
  // file's name. Empty: the profile serves every manifest.
  std::string manifest;
  std::vector<profile_item_t> items;
};

// The profiles of the text, in order; an item line before any "profile" line opens a profile
// without a name. Nothing, with the line number in `error`, for a line that is neither, and for
// a "manifest" line outside a profile or a second one in the same profile.
std::optional<std::vector<profile_t>> parse_profiles(std::string_view text, std::string& error);

// Whether a profile tied to `tied` serves a request for the manifest whose full name is
// `requested` ("alien|" in front for a foreign one): the same full name, or the same file name
// (the part after the last "\" or "/"), without regard to case. An empty `tied` serves all.
bool serves_manifest(std::string_view tied, std::string_view requested);

// The profile a fill-in request for `manifest` gets: among the profiles that serve it, those
// tied to it first and then those tied to none, each in file order, the one at `index` (-1: the
// first). Null when there is none there.
const profile_t* choose_profile(const std::vector<profile_t>& profiles, std::string_view manifest, int index);

// A copy of `source` for a manifest made by training: tied to `manifest_name`, its item
// "password" renamed to the dbname of the form's password field (`password` and `useit` set)
// and its item "username" to that of the form's user-name field (an edit field with `useit`
// and without `password`), taken from the first form that has a password field. Other items are
// copied as they are. Nothing, with the reason in `problem`, when no form has a password field.
std::optional<profile_t> profile_for_trained_manifest(const profile_t& source, const manifests::manifest& m,
                                                      const std::string& manifest_name, std::string& problem);

}  // namespace dev_agent
