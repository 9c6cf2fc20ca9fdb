#include "include_extension/dom/Utils.h"

#include <cstdio>
#include <cstring>

#include "include_extension/dom/DOMNSHTMLElement.h"
#include "tracecore/levels.h"
#include "platform/utf.h"
#include "tracecore/trace.h"
#include "xpcom/ns_string.h"

QV_TRACE_SOURCE("include_extension/Utils.cpp");

namespace qvext::dom {

namespace {

void step_error(const char* step, nsresult status) {
  if (!tracecore::on()) return;
  char text[128];
  std::snprintf(text, sizeof text, "%s [%08x]", step, unsigned(status));
  tracecore::error(text, status);
}

xpcom::ns_string_t borrowed(std::u16string_view text) {
  return xpcom::ns_string_t(xpcom::ns_string_t::borrow_t{}, text);
}

}  // namespace

nsresult check_status(nsresult status, const char* expression, int line, const char* source) noexcept {
  if (status != NS_OK && tracecore::on()) {
    char text[2048];
    std::snprintf(text, sizeof text, "NSOK(%s) = 0x%X [%d : %s]", expression ? expression : "", unsigned(status),
                  line, source ? source : "");
    tracecore::error(text, status);
  }
  return status;
}

nsresult GetDocumentWindow(nsIDOMDocument* document, nsIDOMWindow** window) {
  if (!window) return NS_ERROR_NULL_POINTER;
  *window = nullptr;
  nsCOMPtr<nsIDOMDocumentView> docview;
  nsCOMPtr<nsIDOMAbstractView> view;
  nsCOMPtr<nsIDOMWindow> result;
  nsresult rv = NSPTR(document);
  if (!rv) {
    docview = do_QueryInterface(document);
    rv = NSPTR(docview);
  }
  if (!rv) rv = NSOK(docview->GetDefaultView(getter_AddRefs(view)));
  if (!rv) rv = NSPTR(view);
  if (!rv) {
    result = do_QueryInterface(view);
    rv = NSPTR(result);
  }
  if (rv) {
    QV_TRACE(QV_LEVEL(04) "<- GetDocumentWindow rv_pwindow_ = 0x%X, ns = 0x%X", 0u, unsigned(rv));
    return rv;
  }
  result.forget(window);
  return NS_OK;
}

nsresult GetNodeValue(nsIDOMNamedNodeMap* attributes, std::u16string_view name, std::u16string& value) {
  nsresult rv = NSPTR(attributes);
  if (rv) return rv;
  nsCOMPtr<nsIDOMNode> attr;
  auto wname = borrowed(name);
  rv = NSOK(attributes->GetNamedItem(wname, getter_AddRefs(attr)));
  if (!rv) rv = NSPTR(attr);
  if (rv) return rv;
  xpcom::ns_string_t text;
  rv = NSOK(attr->GetNodeValue(text));
  if (!rv) value = text.u16();
  return rv;
}

nsresult GetNodeAttr(nsIDOMNode* node, std::u16string_view name, std::u16string& value) {
  nsresult rv = NSPTR(node);
  if (rv) return rv;
  nsCOMPtr<nsIDOMNamedNodeMap> attributes;
  rv = NSOK(node->GetAttributes(getter_AddRefs(attributes)));
  if (!rv) rv = NSPTR(attributes);
  if (rv) return rv;
  return GetNodeValue(attributes, name, value);
}

namespace {

// The root element of a document, or null with the step's trace line.
nsCOMPtr<nsIDOMElement> root_element(nsIDOMDocument* document, const char* step) {
  nsCOMPtr<nsIDOMElement> root;
  nsresult rv = document ? document->GetDocumentElement(getter_AddRefs(root)) : NS_ERROR_INVALID_POINTER;
  if (rv) {
    step_error(step, rv);
    return nullptr;
  }
  nsCOMPtr<nsIDOMElement> element = do_QueryInterface(root);
  if (!element) QV_TRACE_ERROR("null element", NS_ERROR_INVALID_POINTER);
  return element;
}

}  // namespace

std::u16string GetDocAttr(nsIDOMDocument* document, std::u16string_view name) {
  nsCOMPtr<nsIDOMElement> element = root_element(document, "GetDocAttr::GetDocumentElement");
  if (!element) return {};
  auto wname = borrowed(name);
  PRBool has = PR_FALSE;
  if (nsresult rv = element->HasAttribute(wname, &has)) {
    step_error("GetDocAttr::HasAttribute", rv);
    return {};
  }
  if (!has) return {};
  xpcom::ns_string_t value;
  if (nsresult rv = element->GetAttribute(wname, value)) {
    step_error("GetDocAttr::GetAttribute", rv);
    return {};
  }
  return value.u16();
}

bool SetDocAttr(nsIDOMDocument* document, std::u16string_view name, std::u16string_view value) {
  nsCOMPtr<nsIDOMElement> element = root_element(document, "SetDocAttr::GetDocumentElement");
  if (!element) return false;
  if (nsresult rv = element->SetAttribute(borrowed(name), borrowed(value))) {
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
  if (nsresult rv = element->HasAttribute(wname, &has)) {
    step_error("RemoveDocAttr::HasAttribute", rv);
    return false;
  }
  if (!has) return true;
  if (nsresult rv = element->RemoveAttribute(wname)) {
    step_error("RemoveDocAttr::RemoveAttribute", rv);
    return false;
  }
  return true;
}

std::u16string describeNode(nsISupports* node) {
  try {
    nsCOMPtr<nsIDOMNode> pdn_ = do_QueryInterface(node);
    if (!pdn_) return {};
    PRUint16 type = 0;
    if (NSOK(pdn_->GetNodeType(&type))) return {};
    if (type == nsIDOMNode::TEXT_NODE) {
      xpcom::ns_string_t text;
      if (NSOK(pdn_->GetNodeValue(text))) return {};
      return text.u16();
    }
    if (type != nsIDOMNode::ELEMENT_NODE) return {};
    nsCOMPtr<nsIDOMDocument> cpdomdoc;
    nsresult rv = NSOK(pdn_->GetOwnerDocument(getter_AddRefs(cpdomdoc)));
    if (!rv) rv = NSBOOLPTR(cpdomdoc);
    nsCOMPtr<nsIDOMNode> clone;
    if (!rv) rv = NSOK(pdn_->CloneNode(PR_FALSE, getter_AddRefs(clone)));
    if (!rv) rv = NSPTR(clone);
    // The copy goes into a div that is never inserted: the page stays as it was.
    nsCOMPtr<nsIDOMElement> div;
    if (!rv) rv = NSOK(cpdomdoc->CreateElement(xpcom::ns_string_t(u"div"), getter_AddRefs(div)));
    if (!rv) rv = NSPTR(div);
    nsCOMPtr<nsIDOMNode> appended;
    if (!rv) rv = NSOK(div->AppendChild(clone, getter_AddRefs(appended)));
    if (rv) return {};
    std::u16string markup;
    if (CDOMNSHTMLElement(div).getInnerHTML(markup) != NS_OK) return {};
    return markup;
  } catch (...) {
    return {};  // a description is never worth a failure
  }
}

std::string describeNodeUtf8(nsISupports* node) { return platform::utf16_to_utf8(describeNode(node)); }

}  // namespace qvext::dom
