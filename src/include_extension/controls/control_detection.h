// Whether a changed part of a page holds form controls: the browser asks after a script has
// modified the page, to decide whether the page must be looked at again.
#pragma once

#include "xpcom/nsISupports.h"

namespace qvext::controls {

// Detection of form controls in an element's document.
class control_detection_t {
 public:
  virtual ~control_detection_t() = default;
  // Whether the element's owner document holds at least one form control.
  virtual bool document_has_controls(nsISupports* element) = 0;
};

// Answers with the page-control rules: only visible, named controls of a known kind count.
class page_control_detection_t final : public control_detection_t {
 public:
  bool document_has_controls(nsISupports* element) override;
};

}  // namespace qvext::controls
