// The picture of a page of the document model (picture.h): its documents and where the
// component's rectangles of their elements lie, one view per collected control, and what a
// fill-in wrote, read from the page's action log. Shared by the lab's `show` and the
// development browser's `picture` step.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "docmodel/page.h"
#include "include_extension/controls/Controls.h"
#include "qvfflab/picture.h"

namespace qvfflab::picture {

// The page's documents and where they lie in the picture.
class page_geometry_t {
 public:
  explicit page_geometry_t(docmodel::page_t& page);

  // Where the component's rectangle of `element` lies; no rectangle when the component gets
  // none (no size, no element of this page).
  placement_t place(nsISupports* element) const;
  // The documents, the top one first; with `outlines`, each with the boxes of its layout.
  std::vector<document_view_t> documents(bool outlines) const;

 private:
  int document_index(const docmodel::document_t* d) const;
  docmodel::page_t& page_;
  std::vector<document_view_t> views_;  // without outlines
};

// The picture of the page and its collected controls (labels found), with no marks yet:
// documents (with the layout's boxes when `outlines`), one view per control with its record. A
// password field's value never shows; it is "(password, not shown)" in the record.
picture_t page_picture(docmodel::page_t& page, const qvext::controls::ffcontrols& controls, bool outlines);

// The collected control whose element has this serial number in the page's action log.
std::optional<std::size_t> control_with_serial(const qvext::controls::ffcontrols& controls, std::uint32_t serial);

// What a fill-in wrote, as the page's action log holds it.
struct written_t {
  const docmodel::action_t* action = nullptr;
  std::optional<std::size_t> control;  // the collected control written to
};
struct fill_log_t {
  std::vector<written_t> writes;    // values, check states, list selections, in order
  std::optional<written_t> submit;  // the first click or Enter keydown after a write
};
// Reads the log from position `from` on; controls are matched to the log by element.
fill_log_t read_fill_log(const docmodel::page_t& page, const qvext::controls::ffcontrols& controls,
                         std::size_t from = 0);

// How a value the fill-in wrote is shown: a password never (dots), anything else only with
// `show_values`.
std::string shown_value(const std::string& value, bool password, bool show_values);

// The text of a write's mark, as shown_value shows its value.
std::string written_text(const docmodel::action_t& action, bool password, bool show_values);

// Marks a fill-in's writes and its submit on the picture, and hides the values it wrote in the
// records of the controls written to (unless `show_values`; passwords always). The submit's
// element, when it is no control, becomes a target of the picture.
void mark_fill(picture_t& picture, const page_geometry_t& geometry, const docmodel::page_t& page,
               const fill_log_t& log, bool show_values);

// The summary part that counts the controls: "3 controls (1 password field) in 2 documents".
std::string controls_summary(const picture_t& picture);

}  // namespace qvfflab::picture
