// The directories the Agent keeps manifests in, and the short prefixes that stand for them
// when a path is shown in a trace line:
//
//   "zek::"  the roaming application data directory + "Corvantis\ZEM\Templates\"
//   "zem::"  the roaming application data directory + "Corvantis\ZEM\"
//   "usr::"  the local application data directory   + "Corvantis\ZEM\"
//   "dbg::"  the installation's binary directory     + "templates\"
//
// Where those directories are comes from a location_source_t, so that the logic is the same
// (and tested natively) whatever the operating system; the Win32 source reads the
// environment, the shell folder and the registry.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace manifests::locations {

// An environment variable, or the system error that explains why there is none.
struct env_read_t {
  std::optional<std::u16string> value;
  std::uint32_t error = 0;
};

// The local application data folder as the shell gives it.
struct shell_folder_read_t {
  bool function_found = false;  // the shell's folder function could be loaded at all
  std::optional<std::u16string> value;
};

// The installation's binary directory from the registry.
struct bin_dir_read_t {
  bool key_opened = false;  // the product's key exists and could be opened
  std::optional<std::u16string> value;
};

class location_source_t {
 public:
  virtual ~location_source_t() = default;
  // An environment variable; an empty value counts as none.
  virtual env_read_t environment(std::u16string_view name) = 0;
  virtual shell_folder_read_t local_appdata_folder() = 0;
  virtual bin_dir_read_t bin_dir() = 0;
};

// Reads only the environment: there is no shell folder and no product key, so the binary
// directory falls back to "ProgramFiles". What the page lab and non-Windows builds use.
class environment_location_source_t final : public location_source_t {
 public:
  env_read_t environment(std::u16string_view name) override;
  shell_folder_read_t local_appdata_folder() override { return {}; }
  bin_dir_read_t bin_dir() override { return {}; }
};

struct template_root_t {
  std::u16string directory;  // separators normalised, lower case, ends in a separator; may be empty
  std::u16string_view prefix;
};

// In the order in which they are tried when a path is shortened.
using template_roots_t = std::array<template_root_t, 4>;

inline constexpr std::u16string_view kTemplatesPrefix = u"zek::";

// Builds the four roots from `source`. A missing "APPDATA" is traced as "failed to get
// appdata" with the system error and leaves the first two roots empty; a missing shell folder
// function is traced as "no SHGetFolderPath_", and "failed to get localappdata" when the local
// directory cannot be found at all.
template_roots_t compute_template_roots(location_source_t& source);

// The text a path is shown as: separators made uniform (every "\" and "/" becomes the first
// one the path holds), lower case, and the first root found anywhere in it replaced by its
// prefix. The roots are found whichever separator either side was written with, so a path
// written entirely with forward slashes shortens as well. An empty path gives an empty text.
std::u16string shorten_path(std::u16string_view path, const template_roots_t& roots);

// The roots computed once and kept for the life of the object; the process keeps one.
class template_locations_t {
 public:
  explicit template_locations_t(location_source_t& source) noexcept : source_(source) {}
  const template_roots_t& roots();
  std::u16string shorten(std::u16string_view path) { return shorten_path(path, roots()); }

 private:
  location_source_t& source_;
  std::optional<template_roots_t> roots_;
};

}  // namespace manifests::locations
