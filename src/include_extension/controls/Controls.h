// ffcontrols: every usable form control of a page (the top document and the documents of all
// its frames of the same site, at any depth) and the questions the core asks about them: counts,
// which control a manifest field designates, whether a manifest form matches, where a control
// is, the snapshot for training, and the fill-in (FillIn.cpp).
//
// Only the page's own site's documents take part: a frame whose address has another
// registrable domain than the top document's, or names no site (data:, javascript:, file:),
// is left out with its controls and traced; a frame at about:blank or about:srcdoc belongs to
// the site of the document that holds it. So a third party's frame neither receives a value,
// nor adds to the page's password fields, nor has its form submitted.
//
// Collection order: frame documents depth-first (a frame's own frames right after it), then
// the top document; within each document all inputs, then XUL text boxes, then lists, each
// in document order. A field that designates controls of several documents designates the top
// document's first. An ffcontrols holds references into the page: it must not outlive it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "include_extension/controls/Control.h"
#include "include_extension/controls/ControlKey.h"
#include "manifest/model.h"

namespace qvext::controls {

struct fill_profile_t;

class ffcontrols {
 public:
  // The tags collected, in collection order.
  static const char16_t* const s_aesEnumTags[3];

  // The positions of one document's controls: [begin, end).
  struct document_span_t {
    std::size_t begin = 0;
    std::size_t end = 0;
  };

  // Collects the controls of `top` and its frames.
  explicit ffcontrols(nsIDOMDocument* top);
  ffcontrols(const ffcontrols&) = delete;
  ffcontrols& operator=(const ffcontrols&) = delete;
  ffcontrols(ffcontrols&&) = default;
  ffcontrols& operator=(ffcontrols&&) = default;

  const std::vector<ffcontrol>& controls() const noexcept { return controls_; }
  const key_table_t& key_table() const noexcept { return table_; }
  std::size_t count() const noexcept { return controls_.size(); }
  bool has_password_field() const noexcept { return passwords_ > 0; }
  std::size_t password_field_count() const noexcept { return passwords_; }
  // The controls of each document taking part, in collection order: the top document's last.
  const std::vector<document_span_t>& document_spans() const noexcept { return spans_; }

  // Position of the control that the field designates, its key decoded with `field_table`
  // (none: keys written as text): the first in collection order among the top document's
  // controls, else among its frames'.
  std::optional<std::size_t> find_control_index(const manifests::field& field, const key_table_t* field_table) const;
  const ffcontrol* find_control(const manifests::field& field, const key_table_t* field_table) const;
  // The rectangle of the designated control; E_FAIL when none is designated.
  nsresult field_rect(const manifests::field& field, const key_table_t* field_table, dom::dom_rect_t& rect) const;
  // Every non-button field designates a control, at least one does, and on a page with 2 or
  // 3 password fields at least as many matched fields carry the password flag.
  bool form_match(const manifests::form& form, const key_table_t* field_table) const;

  // Finds every control's label and returns copies of their records, with `text` (when not
  // empty) in each copy's reserved text.
  std::vector<control_record_t> snapshot(std::string_view text);

  // Fills the manifest's current form with the profile and submits when it asks to
  // (FillIn.cpp).
  static nsresult send(const manifests::manifest& manifest, ffcontrols& controls, const fill_profile_t& profile);
  // Fills a password-change form: the password fields of one document, the one holding the
  // most of them (the top document first), get profile items 0 and 1 by position.
  static nsresult send_change_password(ffcontrols& controls, const fill_profile_t& profile);

  // Whether the subtree of `element` holds any usable control.
  static bool HasFirefoxControls(nsIDOMElement* element);

 private:
  struct document_lists_t;
  void collect(const document_lists_t& page, bool top, form_memo_t& forms);
  // Whether the control at `a` is preferred to the one at `b` when a field designates both.
  bool designates_before(std::size_t a, std::size_t b) const noexcept;
  // Visits every position in the order designates_before prefers.
  template <class Visit>
  void for_each_in_preference(Visit visit) const;
  void build_index() const;

  std::vector<ffcontrol> controls_;
  key_table_t table_;
  std::size_t passwords_ = 0;
  std::vector<document_span_t> spans_;
  std::size_t top_begin_ = 0;  // the top document's controls start here

  // Lookup of designated controls, built on first use: the first position by c1, by the text
  // after the form part (unnamed forms) and by form and id. A control's c1 is an entry of the
  // collection's key table, so the first lookup is a position per entry, found through the
  // table; the other two are needed only by fields of unnamed forms or without a name, and are
  // built the first time such a field asks.
  struct text_positions_t {
    key_table_t texts;                 // each text once
    std::vector<std::uint32_t> first;  // per text: the first position given with it
    // Records text at position unless it is already there: the first position wins.
    void add(std::string_view text, std::size_t position);
    std::optional<std::size_t> find(std::string_view text) const;
  };
  struct index_t {
    std::vector<std::uint32_t> first_by_entry;  // per key-table entry: first position + 1, or 0
    text_positions_t others;                    // c1 of keys not written as table indexes
    std::optional<text_positions_t> stripped, form_and_id;
  };
  std::optional<std::size_t> exact_position(std::string_view c1) const;
  const text_positions_t& secondary(std::optional<text_positions_t>& map,
                                    std::optional<std::string_view> (*part)(std::string_view)) const;
  mutable std::optional<index_t> index_;
};

// The key table a manifest form carries in its detection names; none when they are empty (the
// form's keys are then written as text).
std::optional<key_table_t> form_key_table(const manifests::form& form);

}  // namespace qvext::controls
