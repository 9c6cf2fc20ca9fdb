/*
 * Answers whether an element's subtree holds form controls by viewing the object as a DOM element
 * and passing it to ffcontrols::HasFirefoxControls.
 */
#include "include_extension/controls/control_detection.h"

#include "include_extension/controls/Controls.h"
#include "xpcom/nsCOMPtr.h"
#include "xpcom/dom/nsIDOMElement.h"

namespace qvext::controls {

bool document_has_controls(nsISupports* element) {
  nsCOMPtr<nsIDOMElement> as_element = do_QueryInterface(element);
  return ffcontrols::HasFirefoxControls(as_element);
}

}  // namespace qvext::controls
