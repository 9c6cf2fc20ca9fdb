/*
 * Bundles chains of DOM calls into single helpers: finding a document's window, reading a node's
 * attribute through its attribute map, reading, setting and removing attributes of a document's
 * root element, and rendering a node as text for trace lines. The status-returning helpers stop at
 * the first failed step, which NSOK and NSPTR trace through check_status with this file's trace
 * source. The root-element helpers trace through step_error instead and answer empty text or
 * false. describeNode turns every failure, and any exception, into empty text.
 */
#include "include_extension/dom/Utils.h"

#include <cstdio>
#include <cstring>

#include "include_extension/dom/DOMNSHTMLElement.h"
#include "tracecore/levels.h"
#include "platform/utf.h"
#include "tracecore/trace.h"
#include "xpcom/ns_string.h"

// Defines kTraceSource, which NSOK, NSPTR and NSBOOLPTR pass as the source of every trace line;
// those macros need it in scope to compile here.
QV_TRACE_SOURCE("include_extension/Utils.cpp");

namespace qvext::dom {

namespace {

void step_error(const char* step, nsresult status) {
  // Returns early when tracing is off, so no text is formatted.
  if (!tracecore::on()) return;
  char text[128];
  // The status is printed as eight zero-padded hex digits; snprintf cuts a step name that does not
  // fit the 128 bytes.
  std::snprintf(text, sizeof text, "%s [%08x]", step, unsigned(status));
  tracecore::error(text, status);
}

xpcom::ns_string_t borrowed(std::u16string_view text) {
  return xpcom::ns_string_t(xpcom::ns_string_t::borrow_t{}, text);
}

}  // namespace

nsresult check_status(nsresult status, const char* expression, int line, const char* source) noexcept {
  // Only failures are traced, and only while tracing is on; a successful status passes through
  // unchanged.
  if (NS_FAILED(status) && tracecore::on()) {
    char text[2048];
    // A null expression or source prints as empty text, and text longer than 2048 bytes is cut.
    std::snprintf(text, sizeof text, "NSOK(%s) = 0x%X [%d : %s]", expression ? expression : "", unsigned(status),
                  line, source ? source : "");
    tracecore::error(text, status);
  }
  return status;
}

namespace {

// The chain behind GetDocumentWindow: the first failing step is traced and returned.
nsresult find_document_window(nsIDOMDocument* document, nsCOMPtr<nsIDOMWindow>& result) {
  NS_RETURN_IF_NULL(document);
  // A document without the nsIDOMDocumentView interface gives a null docview, so this chain fails
  // with a traced NS_ERROR_INVALID_POINTER.
  nsCOMPtr<nsIDOMDocumentView> docview = do_QueryInterface(document);
  NS_RETURN_IF_NULL(docview);
  nsCOMPtr<nsIDOMAbstractView> view;
  NS_RETURN_IF_FAILED(docview->GetDefaultView(getter_AddRefs(view)));
  NS_RETURN_IF_NULL(view);
  // The default view must also be an nsIDOMWindow; when it is not, the null result is the failing
  // step.
  result = do_QueryInterface(view);
  NS_RETURN_IF_NULL(result);
  return NS_OK;
}

}  // namespace

nsresult GetDocumentWindow(nsIDOMDocument* document, nsIDOMWindow** window) {
  // A null out-pointer is rejected without a trace. Otherwise *window is cleared first, so every
  // later failure leaves it null.
  if (!window) return NS_ERROR_NULL_POINTER;
  *window = nullptr;
  nsCOMPtr<nsIDOMWindow> result;
  const nsresult rv = find_document_window(document, result);
  if (NS_FAILED(rv)) {
    // Every failed step ends with this line, after the step's own.
    QV_TRACE(QV_LEVEL(04) "<- GetDocumentWindow rv_pwindow_ = 0x%X, ns = 0x%X", 0u, unsigned(rv));
    return rv;
  }
  // forget moves the reference held by result to the caller, who then owns it.
  result.forget(window);
  return NS_OK;
}

nsresult GetNodeValue(nsIDOMNamedNodeMap* attributes, std::u16string_view name, std::u16string& value) {
  NS_RETURN_IF_NULL(attributes);
  nsCOMPtr<nsIDOMNode> attr;
  auto wname = borrowed(name);
  NS_RETURN_IF_FAILED(attributes->GetNamedItem(wname, getter_AddRefs(attr)));
  // An absent attribute comes back as a null node with a success status, so this null check is
  // what reports it.
  NS_RETURN_IF_NULL(attr);
  xpcom::ns_string_t text;
  NS_RETURN_IF_FAILED(attr->GetNodeValue(text));
  value = text.u16();
  return NS_OK;
}

nsresult GetNodeAttr(nsIDOMNode* node, std::u16string_view name, std::u16string& value) {
  NS_RETURN_IF_NULL(node);
  nsCOMPtr<nsIDOMNamedNodeMap> attributes;
  NS_RETURN_IF_FAILED(node->GetAttributes(getter_AddRefs(attributes)));
  // A node without an attribute map fails here, before any lookup by name.
  NS_RETURN_IF_NULL(attributes);
  return GetNodeValue(attributes, name, value);
}

namespace {

// The root element of a document, or null with the step's trace line.
nsCOMPtr<nsIDOMElement> root_element(nsIDOMDocument* document, const char* step) {
  nsCOMPtr<nsIDOMElement> root;
  // A null document counts as a failed GetDocumentElement and is traced under the caller's step
  // name.
  nsresult rv = document ? document->GetDocumentElement(getter_AddRefs(root)) : NS_ERROR_INVALID_POINTER;
  if (NS_FAILED(rv)) {
    step_error(step, rv);
    return nullptr;
  }
  nsCOMPtr<nsIDOMElement> element = do_QueryInterface(root);
  // A document with no root element succeeds with a null root, which ends up here as a null
  // element.
  if (!element) QV_TRACE_ERROR("null element", NS_ERROR_INVALID_POINTER);
  return element;
}

}  // namespace

std::u16string GetDocAttr(nsIDOMDocument* document, std::u16string_view name) {
  nsCOMPtr<nsIDOMElement> element = root_element(document, "GetDocAttr::GetDocumentElement");
  if (!element) return {};
  auto wname = borrowed(name);
  PRBool has = PR_FALSE;
  // HasAttribute is asked first, so an absent attribute returns empty text without calling
  // GetAttribute. Empty text therefore cannot tell an absent attribute from an empty one or from a
  // failure.
  if (const nsresult rv = element->HasAttribute(wname, &has); NS_FAILED(rv)) {
    step_error("GetDocAttr::HasAttribute", rv);
    return {};
  }
  if (!has) return {};
  xpcom::ns_string_t value;
  if (const nsresult rv = element->GetAttribute(wname, value); NS_FAILED(rv)) {
    step_error("GetDocAttr::GetAttribute", rv);
    return {};
  }
  return value.u16();
}

bool SetDocAttr(nsIDOMDocument* document, std::u16string_view name, std::u16string_view value) {
  nsCOMPtr<nsIDOMElement> element = root_element(document, "SetDocAttr::GetDocumentElement");
  if (!element) return false;
  // The borrowed temporaries live until the end of the full expression, which covers the whole
  // SetAttribute call.
  if (const nsresult rv = element->SetAttribute(borrowed(name), borrowed(value)); NS_FAILED(rv)) {
    step_error("SetDocAttr::SetAttribute", rv);
    return false;
  }
  return true;
}

bool RemoveDocAttr(nsIDOMDocument* document, std::u16string_view name) {
  nsCOMPtr<nsIDOMElement> element = root_element(document, "RemoveDocAttr::GetDocumentElement");
  if (!element) return false;
  auto wname = borrowed(name);
  PRBool has = PR_FALSE;
  if (const nsresult rv = element->HasAttribute(wname, &has); NS_FAILED(rv)) {
    step_error("RemoveDocAttr::HasAttribute", rv);
    return false;
  }
  // An attribute that is already absent counts as removed, so true is returned without touching
  // the element.
  if (!has) return true;
  if (const nsresult rv = element->RemoveAttribute(wname); NS_FAILED(rv)) {
    step_error("RemoveDocAttr::RemoveAttribute", rv);
    return false;
  }
  return true;
}

std::u16string describeNode(nsISupports* node) {
  try {
    // A pointer that is null or not an nsIDOMNode gets empty text.
    nsCOMPtr<nsIDOMNode> pdn_ = do_QueryInterface(node);
    if (!pdn_) return {};
    PRUint16 type = 0;
    if (NS_FAILED(NSOK(pdn_->GetNodeType(&type)))) return {};
    if (type == nsIDOMNode::TEXT_NODE) {
      xpcom::ns_string_t text;
      if (NS_FAILED(NSOK(pdn_->GetNodeValue(text)))) return {};
      return text.u16();
    }
    if (type != nsIDOMNode::ELEMENT_NODE) return {};
    nsCOMPtr<nsIDOMDocument> cpdomdoc;
    if (NS_FAILED(NSOK(pdn_->GetOwnerDocument(getter_AddRefs(cpdomdoc))))) return {};
    // An element without an owner document has no document to create the div in, so it gets empty
    // text, traced.
    if (NS_FAILED(NSBOOLPTR(cpdomdoc))) return {};
    nsCOMPtr<nsIDOMNode> clone;
    // PR_FALSE makes a shallow clone: the element keeps its attributes but loses its children, so
    // the markup stays short.
    if (NS_FAILED(NSOK(pdn_->CloneNode(PR_FALSE, getter_AddRefs(clone))))) return {};
    if (NS_FAILED(NSPTR(clone))) return {};
    // The copy goes into a div that is never inserted: the page stays as it was.
    nsCOMPtr<nsIDOMElement> div;
    if (NS_FAILED(NSOK(cpdomdoc->CreateElement(xpcom::ns_string_t(u"div"), getter_AddRefs(div))))) return {};
    if (NS_FAILED(NSPTR(div))) return {};
    nsCOMPtr<nsIDOMNode> appended;
    if (NS_FAILED(NSOK(div->AppendChild(clone, getter_AddRefs(appended))))) return {};
    std::u16string markup;
    // The div holds only the clone, so its inner HTML is the markup of that one element.
    if (NS_FAILED(CDOMNSHTMLElement(div).getInnerHTML(markup))) return {};
    return markup;
  } catch (...) {
    return {};  // a description is never worth a failure
  }
}

std::string describeNodeUtf8(nsISupports* node) { return platform::utf16_to_utf8(describeNode(node)); }

}  // namespace qvext::dom
