// A browser window's path over the fixture pages, compared byte for byte with the records in
// tests/fixtures/wiring: the clean run in full, then a fault at every DOM call the clean run made
// (with a stride above kMostFaultRuns runs), each as one line of digests by part. With
// QV_UPDATE_WIRING=1 the test writes the records anew instead (README.md says when that is
// right).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "wiring/wiring_run.h"

namespace qvext::wiring {
namespace {

namespace fs = std::filesystem;

// The site's manifests, as its lookup would give them for each page.
const std::vector<const char*> kSite = {"iframe-login", "nested-frames", "search-and-login", "table-login"};

const page_case_t kPages[] = {
    {.stem = "table-login", .manifests = kSite},       // one logon form
    {.stem = "table-login", .manifests = kSite, .quick_link = true},  // opened through a quick link
    {.stem = "search-and-login", .manifests = kSite},  // a search form beside the logon form
    {.stem = "iframe-login", .manifests = kSite, .pick = 1},  // a search form, and the logon form in a frame
    {.stem = "nested-frames", .manifests = kSite},     // frames in frames
    {.stem = "change-password", .manifests = kSite},   // a password change
    {.stem = "mixed-controls", .manifests = kSite},    // no manifest recognizes it: training
};

// Above this many DOM calls in the clean run, the sweep faults every stride-th call only.
constexpr std::uint64_t kMostFaultRuns = 300;

std::uint64_t stride_for(std::uint64_t calls) {
  return calls <= kMostFaultRuns ? 1 : (calls + kMostFaultRuns - 1) / kMostFaultRuns;
}

std::string sweep_line(std::uint64_t n, const record_t& r) {
  std::string line = "n=" + std::to_string(n);
  for (std::size_t i = 0; i < std::size(record_t::kParts); ++i) {
    std::string name = record_t::kParts[i];
    for (char& c : name) c = c == ' ' ? '_' : c;
    line += " " + name + "=" + digest(r.part(i));
  }
  return line + "\n";
}

struct page_run_t {
  record_t clean;
  std::uint64_t stride = 1;
  std::vector<std::pair<std::uint64_t, record_t>> faulted;
  std::string text;  // the whole record file
};

page_run_t run_page(const page_case_t& page) {
  page_run_t run;
  run.clean = run_window(page);
  run.stride = stride_for(run.clean.total_calls);
  run.text = "# " + record_name(page) +
             ": one browser window's path over the fixture page (tests/wiring/README.md).\n"
             "# QV_UPDATE_WIRING=1 writes it anew.\n== clean run\n" +
             run.clean.text() + "== a fault at DOM call n, n = 1.." +
             std::to_string(run.clean.total_calls) + " step " + std::to_string(run.stride) + "\n";
  for (std::uint64_t n = 1; n <= run.clean.total_calls; n += run.stride) {
    run.faulted.emplace_back(n, run_window(page, n));
    run.text += sweep_line(n, run.faulted.back().second);
  }
  return run;
}

// Where a run that differs is written: the build tree.
fs::path actual_file(const std::string& name) {
  const fs::path file = fs::path(QV_BINARY_DIR) / "tests" / "wiring" / name;
  fs::create_directories(file.parent_path());
  return file;
}
fs::path faulted_file(const std::string& stem, std::uint64_t n) {
  return actual_file(stem + ".n" + std::to_string(n) + ".txt");
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Where the two records first part, said for a reader: the section, the part, the lines.
std::string first_difference(const std::string& stem, const page_run_t& run, const std::string& expected) {
  const std::vector<std::string> want = lines_of(expected);
  const std::vector<std::string> got = lines_of(run.text);
  std::size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  std::string section = "header", part;
  for (std::size_t k = 0; k < i && k < got.size(); ++k) {
    if (got[k].rfind("== ", 0) == 0) section = got[k].substr(3), part.clear();
    if (got[k].rfind("-- ", 0) == 0) part = got[k].substr(3);
  }
  std::ostringstream out;
  out << "first difference at line " << i + 1 << ", in " << section << (part.empty() ? "" : ", part " + part) << "\n"
      << "  expected: " << (i < want.size() ? want[i] : "(end of file)") << "\n"
      << "  actual:   " << (i < got.size() ? got[i] : "(end of file)") << "\n";
  // A sweep line: which parts differ, and the lines of the run that the recorded clean run
  // does not hold anywhere (where a changed text or a new step shows); the whole record of the
  // faulted run goes beside the actual file.
  if (i < got.size() && got[i].rfind("n=", 0) == 0) {
    const std::uint64_t n = std::stoull(got[i].substr(2));
    const std::set<std::string> known(want.begin(), want.end());
    for (const auto& [at, record] : run.faulted) {
      if (at != n) continue;
      const std::string expected_line = i < want.size() ? want[i] : "";
      for (std::size_t p = 0; p < std::size(record_t::kParts); ++p) {
        if (expected_line.find("=" + digest(record.part(p))) != std::string::npos) continue;
        out << "  with the fault at DOM call " << n << ", part " << record_t::kParts[p] << " differs";
        std::size_t shown = 0;
        for (const std::string& line : lines_of(record.part(p))) {
          if (known.contains(line) || ++shown > 20) continue;
          out << (shown == 1 ? "; lines the clean run does not hold:\n" : "") << "    " << line << "\n";
        }
        out << (shown == 0 ? "\n" : "");
      }
      const fs::path file = faulted_file(stem, n);
      std::ofstream(file, std::ios::binary) << record.text();
      out << "  the faulted run's whole record: " << file.string() << "\n";
    }
  }
  return out.str();
}

TEST(Wiring, TheRecordIsTheSameOnEveryRun) {
  for (const page_case_t& page : kPages) {
    SCOPED_TRACE(record_name(page));
    const record_t first = run_window(page);
    ASSERT_GT(first.total_calls, 0u);
    EXPECT_EQ(first.text(), run_window(page).text());
    const std::uint64_t middle = first.total_calls / 2 + 1;
    EXPECT_EQ(run_window(page, middle).text(), run_window(page, middle).text()) << "fault at DOM call " << middle;
  }
}

TEST(Wiring, EachFixturePageRunsAsRecorded) {
  const bool update = std::getenv("QV_UPDATE_WIRING") != nullptr;
  for (const page_case_t& page : kPages) {
    const std::string name = record_name(page);
    SCOPED_TRACE(name);
    const page_run_t run = run_page(page);
    const fs::path golden = fs::path(QV_FIXTURES_DIR) / "wiring" / (name + ".txt");
    if (update) {
      fs::create_directories(golden.parent_path());
      std::ofstream(golden, std::ios::binary) << run.text;
      continue;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden << " is missing; QV_UPDATE_WIRING=1 writes it";
    std::stringstream expected;
    expected << in.rdbuf();
    if (expected.str() == run.text) continue;
    const fs::path actual = actual_file(name + ".txt");
    std::ofstream(actual, std::ios::binary) << run.text;
    ADD_FAILURE() << name << " no longer runs as recorded; " << first_difference(name, run, expected.str())
                  << "the whole record of this run: " << actual.string();
  }
}

}  // namespace
}  // namespace qvext::wiring
