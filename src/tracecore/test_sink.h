// Captures trace records in memory so that tests can assert on what was traced.
//
//   tracecore::testing::capture_t trace;            // tracing on, every category
//   run_the_code();
//   EXPECT_TRUE(trace.contains("Invalid QVAgent"));
//   EXPECT_TRUE(trace.contains_matching(R"(NSOK\(.*\) = 0x80004005)"));
//
// Only one capture may be live at a time; it restores mode 1 and the old mask when destroyed.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tracecore::testing {

struct line_t {
  char kind = 0;         // 'U', 'E', 'D', '<' ('T' and 't' stamps are kept apart)
  std::string function;  // current function name when written
  std::string text;
};

class capture_t {
 public:
  explicit capture_t(std::uint32_t mask = 0xFFFFFFFFu);
  ~capture_t();
  capture_t(const capture_t&) = delete;
  capture_t& operator=(const capture_t&) = delete;

  // Every record except the date and time stamps, in order.
  std::vector<line_t> lines() const;
  // The texts of the "U", "E" and "D" records.
  std::vector<std::string> texts() const;
  // Whether some record's text contains `part`.
  bool contains(std::string_view part) const;
  // Whether some record's text matches the ECMAScript regular expression (searched, not anchored).
  bool contains_matching(const std::string& regex) const;
  // How many record texts contain `part`.
  std::size_t count(std::string_view part) const;
  // Whether some record of kind `kind` was written with `function` as the current function.
  bool has(char kind, std::string_view function) const;
  // Every record, one per line, for failure messages.
  std::string dump() const;
  void clear();

  // Marks a position; since(mark) gives the lines written after it.
  std::size_t mark() const;
  std::vector<line_t> since(std::size_t mark) const;

  struct shared_t;  // the records, shared with the output that fills them

 private:
  shared_t* shared_;
  std::uint32_t old_mask_;
};

}  // namespace tracecore::testing
