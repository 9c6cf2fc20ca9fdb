// The page state: what recognition learns about one document (the manifests loaded for its
// site, one candidate record per form of them, the winners, a summary of the page's controls),
// and how candidates are weighed against each other (the option word and its text, the ranking).
//
// Candidate records name their manifest and form by position in the page state's own list of
// loaded manifests, so a copied page state refers only into its copy: whoever reads a state
// works on manifests that a later recognition cannot change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "manifest/model.h"

namespace qvext::recognition {

// Bits of candidate_t::flags.
enum candidate_flag : std::uint8_t {
  cf_alien = 0x01,        // the manifest comes from a foreign source
  cf_manual = 0x02,
  cf_content = 0x04,      // the form's fields are present on the page
  cf_most_fields = 0x08,  // the highest field score among the matched forms
  cf_pchange = 0x10,
};

struct candidate_t {
  std::size_t manifest = 0;  // position in page_state_t::manifests
  std::size_t form = 0;      // position in that manifest's forms
  std::uint8_t caption = 0;  // bit 0
  std::int32_t url_match = 0;  // url_match_kind (address_match.h)
  std::int32_t process_kind = 0;
  std::uint8_t flags = 0;      // candidate_flag
  std::int32_t field_score = 0;  // fields with `useit` set, for a form whose fields are on the page
  std::uint32_t sequence = 0;
  friend bool operator==(const candidate_t&, const candidate_t&) = default;
};

// The first sequence number of a recognition; candidates count up from it across manifests.
inline constexpr std::uint32_t kFirstSequence = 0x7156;

// Bits of control_summary_t::flags.
enum summary_flag : std::uint8_t {
  sf_password = 0x01,
  sf_password_too = 0x02,  // set together with sf_password
  sf_filled = 0x04,
};

// What recognition keeps of the page's controls: how many there are and how many take a
// password. The controls' records, and their labels, are left with the collection: nothing
// reads them from a kept page state (training takes its own snapshot of the page as it is when
// the user trains, and the page's questions read counts), while finding every control's label
// asks the page more than collecting the controls does, and the cache copies a kept state in
// and out at every question. Labels found later from a kept state, instead, would need the
// page's elements alive and the page asked wherever the state is read, where the cache now
// answers from its own copy without touching the page.
struct control_summary_t {
  std::uint8_t flags = 0;
  std::size_t passwords = 0;
  std::size_t controls = 0;  // the controls collected
};

struct page_state_t {
  // The host of the page's address (no user information, port, path or query), which decides
  // which loaded manifests are the page's own site's; empty when recognition did not say.
  std::string page_host;
  std::vector<manifests::manifest> manifests;  // in load order
  std::vector<candidate_t> candidates;
  std::vector<candidate_t> recognized;
  std::uint8_t state_flags = 0;
  control_summary_t summary;

  // What a recognition starts from: nothing loaded, state flags 1, an empty summary.
  void reset();
  const manifests::manifest& manifest_of(const candidate_t& c) const { return manifests.at(c.manifest); }
  manifests::manifest& manifest_of(const candidate_t& c) { return manifests.at(c.manifest); }
  const manifests::form& form_of(const candidate_t& c) const { return manifest_of(c).forms.at(c.form); }
};

// The 16-bit option word of a candidate: the ranking value, and the text handed to the
// feedback display through option_text.
std::uint16_t option_word(const candidate_t& c) noexcept;

// The names of the word's bits joined with "|" ("zemmani|automa|urlSDU" for 0x0A44); bits no
// name covers follow as " bits are left %x"; 0 gives "0".
std::string option_text(std::uint16_t word);

// The ranking of matched candidates: the higher option word first; then the lower `choosename`
// by byte comparison; then load order of the manifests and, within one manifest, the lower form
// number. A strict weak order (total on distinct candidates), for std::sort.
class ranks_before_t {
 public:
  explicit ranks_before_t(const page_state_t& state) noexcept : state_(state) {}
  bool operator()(const candidate_t& a, const candidate_t& b) const;

 private:
  const page_state_t& state_;
};

}  // namespace qvext::recognition
