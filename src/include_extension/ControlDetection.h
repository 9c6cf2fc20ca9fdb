// Whether a changed part of a page holds form controls: the browser asks after a script has
// modified the page, to decide whether the page must be looked at again.
#pragma once

#include "include_extension/ExtensionSeams.h"

namespace qvext {

// Answers with the page-control rules: only visible, named controls of a known kind count.
class page_control_detection_t final : public control_detection_t {
 public:
  bool document_has_controls(nsISupports* element) override;
};

}  // namespace qvext
