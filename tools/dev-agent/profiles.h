// The profiles the development Agent answers fill-in requests with, read from a small text
// file. The values are test data, never real credentials.
//
//   # comment
//   profile Work account          starts a profile (its name follows the word)
//   username|User name|alice      an item: dbname|displayname|value
//   password|Password|s3cret
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dev_agent {

struct profile_item_t {
  std::string dbname;
  std::string displayname;
  std::string value;
};

struct profile_t {
  std::string name;
  std::vector<profile_item_t> items;
};

// The profiles of the text, in order; an item line before any "profile" line opens a profile
// without a name. Nothing, with the line number in `error`, for a line that is neither.
std::optional<std::vector<profile_t>> parse_profiles(std::string_view text, std::string& error);

}  // namespace dev_agent
