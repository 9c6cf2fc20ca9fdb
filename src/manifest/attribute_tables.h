// How each attribute of a manifest element sets the model, and the words both directions share.
// The reader applies attributes one at a time in document order; the writer uses the words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "manifest/model.h"

namespace manifests {

// Conversions.
bool flag_value(std::string_view v) noexcept;            // exactly "1"
std::int32_t number_value(std::string_view v) noexcept;  // decimal, clamped; unreadable 0

// Words.
const char* field_type_word(std::int32_t type) noexcept;  // nullptr outside 1..7
std::int32_t field_type_of(std::string_view word) noexcept;
// The options attributes that have a member of their own.
bool is_options_member(std::string_view name) noexcept;

// One attribute each; unknown names are ignored, except on options where they go to `extra`.
void apply_descriptor_attribute(manifest& m, std::string_view name, std::string_view value);
void apply_fcontext_attribute(fcontext& fc, std::string_view name, std::string_view value);
void apply_detection_attribute(detection& d, std::string_view name, std::string_view value);
// `extra` collects the options attributes without a member (see extra_lines_t).
void apply_options_attribute(options& o, class extra_lines_t& extra, std::string_view name, std::string_view value);
void apply_field_attribute(field& f, std::string_view name, std::string_view value);
// The unknown options attributes of one form while a manifest is read: a "name=value" line per
// name in the order names first appear, a repeated name (on a later options element) taking
// the later value, as a known attribute would. A line feed cannot stand inside a line, so it is
// kept as a space (what an XML reader makes of a raw one). Each attribute costs one lookup, so
// a form with very many of them reads in linear time.
class extra_lines_t {
 public:
  void set(std::string_view name, std::string_view value);
  bool empty() const noexcept { return lines_.empty(); }
  // The lines joined by line feeds: the form of options::extra.
  std::string text() const;

 private:
  std::vector<std::string> lines_;
  std::unordered_map<std::string, std::size_t> index_;  // name to its line
};

// Name comparisons made while keeping and writing the `extra` lines of options, since the
// process started: tests and benchmarks check with it that the work grows linearly with the
// number of unknown attributes. count_extra_comparisons() adds to it.
std::uint64_t extra_name_comparisons() noexcept;
void count_extra_comparisons(std::uint64_t n) noexcept;

// A "type" word of the process tree, optionally prefixed "+" (set) or "-" (clear).
void apply_flag_word(std::uint32_t& flags, std::string_view word) noexcept;
// The words of the bits set in `flags`, lowest bit first; a bit without a word (0x10, and
// every bit above 0x1000) has none and cannot be written.
std::vector<std::string_view> flag_words(std::uint32_t flags);

}  // namespace manifests
