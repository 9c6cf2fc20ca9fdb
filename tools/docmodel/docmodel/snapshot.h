// Page snapshots: a page as an XML file (format in tools/docmodel/README.md).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "docmodel/page.h"

namespace docmodel {

class snapshot_error : public std::runtime_error {
 public:
  snapshot_error(const std::string& message, long line)
      : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + message : message), line_(line) {}
  long line() const noexcept { return line_; }

 private:
  long line_;
};

// Builds a page from snapshot text; throws snapshot_error on malformed or invalid input.
page_t parse_snapshot(std::string_view xml);
// Reads and parses a snapshot file; throws snapshot_error (also when it cannot be read).
page_t load_snapshot(const std::filesystem::path& path);

// Limits that keep hostile snapshots from exhausting the stack or memory.
constexpr int kMaxSnapshotDepth = 512;
constexpr int kMaxFrameNesting = 16;

}  // namespace docmodel
