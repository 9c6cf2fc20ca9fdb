// Small DOM helpers of the page code and the status-check convention every DOM call follows.
//
// NSOK(expr) evaluates a status, traces a failure as the error line
// "NSOK(<expr>) = 0x<status> [<line> : <source>]" and returns the status unchanged, so checks
// chain and stop at the first failure:
//
//   nsresult rv = NSOK(node->GetOwnerDocument(getter_AddRefs(doc)));
//   if (!rv) rv = NSPTR(doc);          // a null pointer counts as E_POINTER
//   if (!rv) rv = NSBOOLPTR(a && b);   // so does a false condition
#pragma once

#include <string>
#include <string_view>

#include "xpcom/dom/dom.h"
#include "xpcom/nsCOMPtr.h"
#include "xpcom/nscore.h"

// Traces a failed status with the checked expression and its source location.
nsresult qv_nsok(nsresult status, const char* expression, int line, const char* file) noexcept;

#define NSOK(expr) ::qv_nsok((expr), #expr, __LINE__, __FILE__)
#define NSPTR(ptr) ::qv_nsok(((ptr) != nullptr) ? NS_OK : NS_ERROR_INVALID_POINTER, #ptr, __LINE__, __FILE__)
#define NSBOOLPTR(cond) ::qv_nsok((cond) ? NS_OK : NS_ERROR_INVALID_POINTER, #cond, __LINE__, __FILE__)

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
