// Label discovery: the caption a user sees beside a control. ffcontrol::get_label (defined in
// Labels.cpp) consults the document's label elements first, then walks the text next to the
// control with findlabel, which collects text nodes in reading order and stops at
// boundaries that belong to another control or another part of the form.
#pragma once

#include <cstdint>
#include <string>

#include "xpcom/dom/dom.h"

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

// The verdict on an element met by the walk; "stop" also sets the flag.
LabelStatus classify_label_node(nsIDOMNode* node, const std::string& label, StopFindLabel& stop);

// Collects the text among the children of parent (from after/before start, or all of them
// without start), then widens to parent's own siblings while parent may be crossed. indent
// grows by three spaces per level; the walk is bounded in depth (kMaxLabelDepth levels),
// beyond which it stops with a trace line.
void findlabel(nsIDOMNode* parent, nsIDOMNode* start, std::string& label, label_direction_t direction,
               StopFindLabel& stop, std::string& indent);

// Trims space, tab, vertical tab, line feed, "&", "*" and no-break space from both ends
// (a carriage return stays).
std::u16string trim_label_text(std::u16string_view text);

inline constexpr int kMaxLabelDepth = 200;

}  // namespace qvext::controls
