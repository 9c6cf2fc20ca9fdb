// Label discovery: the caption a user sees beside a control. ffcontrol::get_label (defined in
// Labels.cpp) consults the document's label elements first, then walks the text next to the
// control with findlabel, which collects text nodes in reading order and stops at
// boundaries that belong to another control or another part of the form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xpcom/dom/dom.h"
#include "xpcom/nsCOMPtr.h"

namespace qvext::controls {

enum LabelStatus : std::int32_t {
  LabelStatus_undefined = 0,
  LabelStatus_stop = 1,        // end the whole search here
  LabelStatus_handle = 2,      // descend into the element and collect its text
  LabelStatus_donthandle = 3,  // skip the element and its subtree
};

// "undefined", "stop", "handle", "donthandle", or "oo" for anything else.
const char* label_status_name(std::int32_t status) noexcept;

enum class label_direction_t { forward, backward };

// One flag shared by every level of one search: once set, nothing more is collected.
struct StopFindLabel {
  bool stop = false;
};

// The longest label kept, in UTF-16 units. A caption a user reads beside a field is a few words;
// a page can put megabytes of text there, and the label travels into keys, manifests and
// traces. A longer label keeps the part nearest the control: its first kMaxLabelLength units
// when it follows the control, its last ones when it precedes it (never half a surrogate pair).
inline constexpr std::size_t kMaxLabelLength = 256;

// The text of one search, gathered piece by piece in the order the walk meets it. A backward
// walk meets the pieces in reverse reading order; they are put in reading order once, when the
// text is asked for, rather than by prepending each piece (quadratic in the page's size).
// Once kMaxLabelLength units are gathered the label is full and the search can end.
class label_text_t {
 public:
  explicit label_text_t(label_direction_t direction) noexcept : direction_(direction) {}
  label_direction_t direction() const noexcept { return direction_; }
  bool empty() const noexcept { return units_ == 0; }
  bool full() const noexcept { return units_ >= kMaxLabelLength; }
  // Adds one trimmed piece; empty pieces and pieces beyond a full label are ignored.
  void add(std::u16string_view piece);
  // The pieces in reading order joined by one space, cut to kMaxLabelLength units, in UTF-8.
  std::string text() const;

 private:
  label_direction_t direction_;
  std::vector<std::u16string> pieces_;
  std::size_t units_ = 0;  // the pieces and the spaces between them
};

// text cut to kMaxLabelLength UTF-16 units, keeping its start (keep_end: its end).
std::u16string_view cut_label(std::u16string_view text, bool keep_end) noexcept;

// The verdict on an element met by the walk; "stop" also sets the flag.
LabelStatus classify_label_node(nsIDOMNode* node, bool have_text, StopFindLabel& stop);

// Collects the text among the children of parent: the siblings after/before start, walked
// from start itself, or all of parent's children without start. Then widens to parent's own
// siblings while parent may be crossed. The cost is the nodes visited, never the size of a
// parent's child list. indent grows by three spaces per level; the walk is bounded in depth
// (kMaxLabelDepth levels), beyond which it stops with a trace line, and ends once the label
// is full.
void findlabel(nsIDOMNode* parent, nsIDOMNode* start, label_text_t& label, StopFindLabel& stop,
               std::string& indent);

// The label elements of one document, read once and found by the name or id they give in
// "for" (or, on a XUL label, "control"): asking the document for its label elements once per
// control would read the whole document per control.
class label_elements_t {
 public:
  struct entry_t {
    nsCOMPtr<nsIDOMNode> node;
    bool by_for = false;          // named in "for"; otherwise in "control"
    bool has_value = false;       // a "control" label's "value" attribute could be read
    std::u16string value;
  };
  // Reads the document's label elements; a failure is traced and returned.
  nsresult read(nsIDOMDocument* document);
  // The entries naming name or id (ASCII letters in either case), in document order.
  std::vector<const entry_t*> naming(std::u16string_view name, std::u16string_view id) const;

 private:
  std::vector<entry_t> entries_;
  std::unordered_map<std::u16string, std::vector<std::size_t>> by_key_;
};

// The label elements of every document one collection meets, each read on first use.
class label_elements_cache_t {
 public:
  // The document's label elements, or null when they cannot be read.
  const label_elements_t* of(nsIDOMDocument* document);

 private:
  struct document_entry_t {
    nsCOMPtr<nsISupports> document;  // keeps the key's object alive
    nsresult status = NS_OK;
    label_elements_t labels;
  };
  std::unordered_map<nsISupports*, document_entry_t> documents_;
};

// Trims space, tab, vertical tab, line feed, "&", "*" and no-break space from both ends
// (a carriage return stays).
std::u16string trim_label_text(std::u16string_view text);
// The same, as a part of text.
std::u16string_view trim_label_view(std::u16string_view text) noexcept;

inline constexpr int kMaxLabelDepth = 200;

}  // namespace qvext::controls
