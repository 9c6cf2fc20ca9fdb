// The inner input of a XUL text box, through the anonymous-content interface of the document,
// whose identifier differs between engine versions 1.8 and 1.9.
#pragma once

#include "xpcom/dom/dom.h"
#include "xpcom/nscore.h"

namespace qvext::dom {

class CDOMDocumentXBL {
 public:
  template <class XBL>
  class adapter_t {
   public:
    static const char* name() noexcept;
    // 0 and *input when the text box has an anonymous child with anonid "input"; E_POINTER
    // when it has none or the document lacks this version's interface; else the failure.
    static nsresult getTextboxInput(nsIDOMDocument* document, nsIDOMElement* textbox, nsIDOMElement** input);
  };
  using gecko18 = adapter_t<nsIDOMDocumentXBL_1_8>;
  using gecko19 = adapter_t<nsIDOMDocumentXBL_1_9>;

  // gecko18 first; gecko19 when it answers E_POINTER.
  static nsresult getTextboxInput(nsIDOMDocument* document, nsIDOMElement* textbox, nsIDOMElement** input);
};

}  // namespace qvext::dom
