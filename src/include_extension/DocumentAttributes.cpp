/*
 * Reads, writes and removes attributes on a document's root element. Each public function first
 * resolves the root through root_element, then makes one or two attribute calls, tracing each
 * failed step under its own step name. The has_attribute probe lets get and remove tell an absent
 * attribute from a failed call.
 */
#include "include_extension/DocumentAttributes.h"

#include <cstdio>

#include "tracecore/trace.h"
#include "xpcom/dom/nsIDOMDocument.h"
#include "xpcom/dom/nsIDOMElement.h"
#include "xpcom/nsCOMPtr.h"
#include "xpcom/ns_string.h"

namespace qvext {
namespace {

void trace_step(const char* step, nsresult status) {
  char text[128];
  // The status is written as eight hex digits after the step name; snprintf cuts the line at 127
  // characters.
  std::snprintf(text, sizeof text, "%s [%08x]", step, unsigned(status));
  QV_TRACE_ERROR(text, status);
}

// The document's root element, or null (traced) when there is none.
nsCOMPtr<nsIDOMElement> root_element(nsISupports* document, const char* step) {
  nsCOMPtr<nsIDOMDocument> doc = do_QueryInterface(document);
  // A document that does not answer as nsIDOMDocument stops here with an invalid-pointer trace.
  if (!doc) {
    trace_step(step, NS_ERROR_INVALID_POINTER);
    return nullptr;
  }
  nsCOMPtr<nsIDOMElement> root;
  nsresult rv = doc->GetDocumentElement(getter_AddRefs(root));
  if (NS_FAILED(rv)) {
    trace_step(step, rv);
    return nullptr;
  }
  // A successful call may still give no root; it is traced and the null returned, so callers test
  // the pointer, not the status.
  if (!root) QV_TRACE_ERROR("null element", NS_ERROR_INVALID_POINTER);
  return root;
}

// Whether the element has the attribute; nullopt-like false with ok=false on failure.
bool has_attribute(nsIDOMElement* root, const xpcom::ns_string_t& name, const char* step, bool& ok) {
  PRBool has = PR_FALSE;
  nsresult rv = root->HasAttribute(name, &has);
  // ok separates a failed call from an absent attribute; the return value alone is false in both
  // cases.
  ok = NS_SUCCEEDED(rv);
  if (!ok) trace_step(step, rv);
  return ok && has;
}

}  // namespace

std::u16string get_document_attribute(nsISupports* document, std::u16string_view name) {
  nsCOMPtr<nsIDOMElement> root = root_element(document, "GetDocAttr::GetDocumentElement");
  if (!root) return {};
  xpcom::ns_string_t attr(xpcom::ns_string_t::borrow_t{}, name);
  bool ok = false;
  if (!has_attribute(root, attr, "GetDocAttr::HasAttribute", ok)) return {};
  xpcom::ns_string_t value;
  nsresult rv = root->GetAttribute(attr, value);
  if (NS_FAILED(rv)) {
    trace_step("GetDocAttr::GetAttribute", rv);
    return {};
  }
  return value.u16();
}

bool set_document_attribute(nsISupports* document, std::u16string_view name, std::u16string_view value) {
  nsCOMPtr<nsIDOMElement> root = root_element(document, "SetDocAttr::GetDocumentElement");
  if (!root) return false;
  xpcom::ns_string_t attr(xpcom::ns_string_t::borrow_t{}, name);
  xpcom::ns_string_t text(xpcom::ns_string_t::borrow_t{}, value);
  nsresult rv = root->SetAttribute(attr, text);
  if (NS_FAILED(rv)) {
    trace_step("SetDocAttr::SetAttribute", rv);
    return false;
  }
  return true;
}

bool remove_document_attribute(nsISupports* document, std::u16string_view name) {
  nsCOMPtr<nsIDOMElement> root = root_element(document, "RemoveDocAttr::GetDocumentElement");
  if (!root) return false;
  xpcom::ns_string_t attr(xpcom::ns_string_t::borrow_t{}, name);
  bool ok = false;
  // An absent attribute leaves ok true, so removal reports success with nothing to do; only a
  // failed probe returns false.
  if (!has_attribute(root, attr, "RemoveDocAttr::HasAttribute", ok)) return ok;
  nsresult rv = root->RemoveAttribute(attr);
  if (NS_FAILED(rv)) {
    trace_step("RemoveDocAttr::RemoveAttribute", rv);
    return false;
  }
  return true;
}

}  // namespace qvext
