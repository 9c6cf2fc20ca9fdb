// One browser window's path over a fixture page, recorded as text: a quick link opened (when
// asked), activation, recognition, the feedback decision, the page queries, the Agent's check and
// fill-in requests and its data notice (fill-in and submit), the cache-updated request, and
// training or a password change on a page no manifest recognizes. The record holds the DOM calls
// the page saw, the trace lines, what was done to the page and what went to the Agent and the
// feedback display; it is the same text
// whichever way the window's objects are put together, so a restructuring of that wiring can be
// compared against it. A fault can be injected at the nth DOM call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvext::wiring {

// A fixture page (tests/fixtures/pages/<stem>.xml) and the manifests of its site
// (tests/fixtures/controls/manifests/<stem>.xml).
struct page_case_t {
  const char* stem;
  std::vector<const char*> manifests;
  std::size_t pick = 0;     // the user's choice where several forms are recognized
  bool quick_link = false;  // the page is opened through a quick link to its own manifest
};

// The record of one run, by part. Credentials appear only as markers.
struct record_t {
  std::string results;  // feedback calls, page queries, replies and blocks to the Agent
  std::string actions;  // what was done to the page, in order
  std::string trace;    // the trace lines
  std::string calls;    // DOM calls by call site, and their total
  std::uint64_t total_calls = 0;

  static constexpr const char* kParts[] = {"results", "actions", "trace", "dom calls"};
  const std::string& part(std::size_t i) const;
  // Every part under a "-- name" heading.
  std::string text() const;
};

// The name of the page's record file: the stem, and how it is opened.
std::string record_name(const page_case_t& page);

// Runs the path over the page; with nth > 0 the page's nth DOM call (any call site) fails.
record_t run_window(const page_case_t& page, std::uint64_t nth = 0);

// A stable 64-bit hash (FNV-1a) as 16 hex digits.
std::string digest(const std::string& text);

}  // namespace qvext::wiring
