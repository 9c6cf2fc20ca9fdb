// Small DOM helpers of the page code: a document's window, attributes of nodes and of the
// root element, and descriptions of nodes for trace lines. Every DOM call is checked with the
// macros of status_check.h.
#pragma once

#include <string>
#include <string_view>

#include "include_extension/dom/status_check.h"
#include "xpcom/dom/dom.h"
#include "xpcom/nsCOMPtr.h"
#include "xpcom/nscore.h"

namespace qvext::dom {

// The window that shows a document. On failure *window is null and the status is returned.
nsresult GetDocumentWindow(nsIDOMDocument* document, nsIDOMWindow** window);

// The text of an attribute of a node; E_POINTER (with a trace line) when it is absent.
nsresult GetNodeAttr(nsIDOMNode* node, std::u16string_view name, std::u16string& value);
// The text of a named attribute of an attribute map; E_POINTER when it is absent.
nsresult GetNodeValue(nsIDOMNamedNodeMap* attributes, std::u16string_view name, std::u16string& value);

// Attributes of a document's root element. GetDocAttr gives empty text for an absent attribute
// or any failure; SetDocAttr tells whether the attribute was set; RemoveDocAttr whether it is
// gone (also when it was never there).
std::u16string GetDocAttr(nsIDOMDocument* document, std::u16string_view name);
bool SetDocAttr(nsIDOMDocument* document, std::u16string_view name, std::u16string_view value);
bool RemoveDocAttr(nsIDOMDocument* document, std::u16string_view name);

// For trace lines: the markup of an element without its children, the text of a text node,
// empty for anything else or on failure. The page is not changed.
std::u16string describeNode(nsISupports* node);
// The same in UTF-8, ready for a trace format.
std::string describeNodeUtf8(nsISupports* node);

}  // namespace qvext::dom
