#include "include_extension/documents/DocumentAddress.h"

#include "include_extension/dom/Utils.h"
#include "platform/utf.h"
#include "tracecore/trace.h"
#include "xpcom/dom/nsIDOMHTMLDocument.h"
#include "xpcom/nsCOMPtr.h"
#include "xpcom/ns_string.h"

namespace qvext::documents {

using qvext::dom::GetDocAttr;

std::u16string document_address(nsISupports* document) {
  try {
    nsCOMPtr<nsIDOMHTMLDocument> html = do_QueryInterface(document);
    if (html) {
      xpcom::ns_string_t url;
      nsresult rv = html->GetURL(url);
      if (NS_FAILED(rv)) {
        QV_TRACE_ERROR("bad URL", rv);
        return {};
      }
      return url.u16();
    }
    nsCOMPtr<nsIDOMDocument> doc = do_QueryInterface(document);
    std::u16string address = GetDocAttr(doc, kWindowUriAttribute);
    if (address.empty()) QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return address;
  } catch (...) {
    QV_TRACE_ERROR("getURL oo", NS_ERROR_FAILURE);
    return {};
  }
}

void trace_document(const char* prefix, nsISupports* document) {
  if (!tracecore::on()) return;
  std::u16string address = document_address(document);
  if (address.empty()) {
    QV_TRACE("%s[%p].empty URL", prefix, static_cast<void*>(document));
  } else {
    QV_TRACE("%s[%p].%s", prefix, static_cast<void*>(document),
             qvext::dom::address_for_trace_utf8(address).c_str());
  }
}

}  // namespace qvext::documents
