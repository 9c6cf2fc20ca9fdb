/*
 * Finds the anonymous inner input element of a XUL text box through the document's XBL interface,
 * trying the 1.8 interface first and then the 1.9 one. Each adapter answers E_POINTER when the
 * interface or the element is missing, and that answer is the signal the dispatcher uses to try
 * the next version.
 */
#include "include_extension/dom/DOMDocumentXBL.h"

#include "tracecore/levels.h"
#include "include_extension/dom/Utils.h"
#include "tracecore/trace.h"
#include "xpcom/ns_string.h"

QV_TRACE_SOURCE("include_extension/DOMDocumentXBL.cpp");

namespace qvext::dom {

template <>
const char* CDOMDocumentXBL::gecko18::name() noexcept {
  return "gecko18";
}
template <>
const char* CDOMDocumentXBL::gecko19::name() noexcept {
  return "gecko19";
}

template <class XBL>
nsresult CDOMDocumentXBL::adapter_t<XBL>::getTextboxInput(nsIDOMDocument* document, nsIDOMElement* textbox,
                                                          nsIDOMElement** input) {
  QV_SCOPE("getTextboxInput");
  // A null out-parameter is refused; otherwise *input is cleared first, so every failing exit
  // leaves it null.
  if (!input) return E_POINTER;
  *input = nullptr;
  nsCOMPtr<XBL> cpxbl = do_QueryInterface(document);
  if (!cpxbl) {
    QV_TRACE(QV_LEVEL(04) "No interface nsIDOMDocumentXBL as %s", XBL::kIID.ToString().c_str());
    return E_POINTER;
  }
  static const xpcom::ns_string_t anonid(u"anonid");
  static const xpcom::ns_string_t value(u"input");
  nsCOMPtr<nsIDOMElement> found;
  nsresult nsr = cpxbl->GetAnonymousElementByAttribute(textbox, anonid, value, getter_AddRefs(found));
  NS_RETURN_IF_FAILED(nsr);
  if (!found) return E_POINTER;
  found.forget(input);
  return NS_OK;
}

template class CDOMDocumentXBL::adapter_t<nsIDOMDocumentXBL_1_8>;
template class CDOMDocumentXBL::adapter_t<nsIDOMDocumentXBL_1_9>;

nsresult CDOMDocumentXBL::getTextboxInput(nsIDOMDocument* document, nsIDOMElement* textbox, nsIDOMElement** input) {
  nsresult rv = gecko18::getTextboxInput(document, textbox, input);
  // Only E_POINTER moves on to gecko19; any other failure from the 1.8 interface is returned as
  // is.
  if (rv == E_POINTER) rv = gecko19::getTextboxInput(document, textbox, input);
  return rv;
}

}  // namespace qvext::dom
