/*
 * Captures trace lines in memory for tests. Constructing a capture_t installs an output that
 * appends each record to a list guarded by a mutex, and sets the trace mask. Destroying it removes
 * that output and restores the previous mask. The query methods work on copies taken under the
 * lock, so they can run while other threads still trace.
 */
#include "tracecore/test_sink.h"

#include <regex>

#include "tracecore/trace.h"

namespace tracecore::testing {

struct capture_t::shared_t {
  mutable std::mutex m;
  std::vector<line_t> lines;
};

namespace {

class capture_output final : public outputstorageinterface_t {
 public:
  // The capture removes this output before it frees `target`.
  explicit capture_output(capture_t::shared_t* target) : target_(target) {}
  void write(char kind, std::string_view text, std::string_view function) override {
    // Time and date records are not kept.
    if (kind == kind_time || kind == kind_date) return;
    std::lock_guard lock(target_->m);
    target_->lines.push_back({kind, std::string(function), std::string(text)});
  }

 private:
  capture_t::shared_t* target_;
};

}  // namespace

capture_t::capture_t(std::uint32_t mask) : shared_(new shared_t), old_mask_(tracecore::mask()) {
  set_output(std::make_unique<capture_output>(shared_), mode_file_new);
  set_mask(mask);
}

capture_t::~capture_t() {
  // The output is removed before shared_ is freed, so no write can reach the freed list.
  set_output(nullptr, mode_nowhere);
  set_mask(old_mask_);
  delete shared_;
}

std::vector<line_t> capture_t::lines() const {
  std::lock_guard lock(shared_->m);
  return shared_->lines;
}

std::vector<std::string> capture_t::texts() const {
  std::vector<std::string> out;
  for (auto& l : lines())
    if (l.kind == kind_message || l.kind == kind_error || l.kind == kind_debug) out.push_back(l.text);
  return out;
}

bool capture_t::contains(std::string_view part) const { return count(part) > 0; }

// Counts lines that contain part, not occurrences: a line holding it twice counts once.
std::size_t capture_t::count(std::string_view part) const {
  std::size_t n = 0;
  for (auto& l : lines())
    if (l.text.find(part) != std::string::npos) ++n;
  return n;
}

bool capture_t::contains_matching(const std::string& regex) const {
  // The pattern is compiled on every call, and an invalid one throws std::regex_error.
  std::regex re(regex);
  for (auto& l : lines())
    if (std::regex_search(l.text, re)) return true;
  return false;
}

bool capture_t::has(char kind, std::string_view function) const {
  for (auto& l : lines())
    if (l.kind == kind && l.function == function) return true;
  return false;
}

std::string capture_t::dump() const {
  std::string out;
  for (auto& l : lines()) {
    out += l.kind;
    out += ' ';
    out += l.function;
    out += "() ";
    out += l.text;
    out += '\n';
  }
  return out;
}

void capture_t::clear() {
  std::lock_guard lock(shared_->m);
  shared_->lines.clear();
}

std::size_t capture_t::mark() const {
  std::lock_guard lock(shared_->m);
  return shared_->lines.size();
}

std::vector<line_t> capture_t::since(std::size_t mark) const {
  std::lock_guard lock(shared_->m);
  if (mark >= shared_->lines.size()) return {};
  return {shared_->lines.begin() + std::ptrdiff_t(mark), shared_->lines.end()};
}

}  // namespace tracecore::testing
