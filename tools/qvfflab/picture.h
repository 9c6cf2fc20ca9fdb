// A picture of what the component sees on a page: one self-contained HTML file in which an
// inline SVG draws every collected control at its rectangle (frames included) over the page's
// screenshot, or over the boxes of the page's layout when there is none, with the control's
// kind, key, label and visibility, the marks that recognition, training and a fill-in put on
// it, a legend, a summary line and tables of the same facts. Hovering a box shows the
// control's record. The file loads nothing: no script, no style sheet, no image from outside
// (its content security policy forbids it as well).
//
// The picture is a view: the facts come from the component's own code (collection,
// recognition, training, fill-in) through the lab; this part only draws them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qvfflab::picture {

struct rect_t {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const rect_t&, const rect_t&) = default;
};

// What happens to a control, drawn beside its box and listed in the tables.
enum class mark_kind_t {
  field,    // a field of the recognised form designates it
  role,     // training chose it as user name, password or submit
  dropped,  // training left it out of the manifest
  fill,     // the fill-in writes a profile item into it
  submit,   // the fill-in submits here (a click, or the Enter key)
};

struct mark_t {
  mark_kind_t kind = mark_kind_t::field;
  std::string text;
};

// A box of the page's layout (drawn when there is no screenshot), in its document's space.
struct outline_t {
  rect_t rect;
  std::string text;  // the element's own text, shortened; may be empty
};

// One document of the page: the top document (position 0) or a frame's. A frame's document is
// drawn with its viewport's top left corner at `origin`, in the picture's coordinates.
struct document_view_t {
  std::string url;
  int parent = -1;                // the hosting document; -1 for the top document
  std::optional<rect_t> frame;    // the frame element's box in the picture's coordinates
  std::int32_t origin_x = 0, origin_y = 0;
  std::vector<outline_t> outlines;
};

// Where the component's rectangle of an element lies: within its own document's viewport (the
// bounding client rectangle, which engines from 1.9.2 on give), or in the top page's space (the
// offset chain through the frames, which older engines give).
struct placement_t {
  int document = 0;
  bool frame_relative = true;
  std::optional<rect_t> rect;  // none when the component gets no rectangle for it
};

struct control_view_t {
  std::size_t index = 0;  // position in the collection
  placement_t at;
  std::string kind, key, c1, label, frame_url;
  bool visible = true;
  nlohmann::ordered_json record;  // the control's record, shown on hover
  std::vector<mark_t> marks;
};

// An element that is no control but that something happens to (the button a submit clicks).
struct target_view_t {
  placement_t at;
  std::string locator;
  mark_t mark;
};

// A table under the picture.
struct section_t {
  std::string title;
  std::string note;  // a line above the table; may be empty
  std::vector<std::string> head;
  std::vector<std::vector<std::string>> rows;
};

struct picture_t {
  std::string page;     // the file the picture was made from
  std::string address;  // the top document's address
  bool layout = true;   // false: an HTML file read without a layout; boxes stand in document order
  std::string screenshot_png;  // the PNG's bytes; empty: the layout's boxes are drawn instead
  std::vector<document_view_t> documents;
  std::vector<control_view_t> controls;
  std::vector<target_view_t> targets;
  std::vector<std::string> summary;  // the parts of the summary line
  std::vector<std::string> notes;
  std::vector<section_t> sections;
};

// The width and height a PNG declares in its header; none when the bytes are no PNG.
std::optional<std::pair<std::int32_t, std::int32_t>> png_size(const std::string& png);

// The summary line: its parts joined.
std::string summary_line(const picture_t& picture);

// The whole HTML file.
std::string render_html(const picture_t& picture);

// Text that stands in for a value the picture must not show.
inline constexpr char kHiddenValue[] = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

}  // namespace qvfflab::picture
