// Whether a changed part of a page holds form controls: the browser asks after a script has
// modified the page, to decide whether the page must be looked at again.
#pragma once

#include "xpcom/nsISupports.h"

namespace qvext::controls {

// Whether the element's subtree holds at least one form control by the page-control rules:
// only visible, named controls of a known kind count.
bool document_has_controls(nsISupports* element);

}  // namespace qvext::controls
