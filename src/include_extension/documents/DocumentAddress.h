// The address of a document, and the one way documents and addresses reach the trace: through
// dom::address_for_trace, so that no query, user information or fragment (which may carry
// user data) appears in a trace line.
#pragma once

#include <string>
#include <string_view>

#include "include_extension/dom/TraceAddress.h"
#include "xpcom/nsISupports.h"

namespace qvext::documents {

// Set on a popup window's document: the address of the page that opened the popup. It stands
// in for the address of a document that has none of its own.
inline constexpr std::u16string_view kWindowUriAttribute = u"qvffagent_windowuri";

// The HTML document's URL; otherwise the "qvffagent_windowuri" attribute. Empty (traced) when
// neither gives one.
std::u16string document_address(nsISupports* document);

// The address as a trace line may show it (dom/TraceAddress.h).
using qvext::dom::address_for_trace;

// Traces "<prefix>[<pointer>].<address for trace>", or "<prefix>[<pointer>].empty URL".
void trace_document(const char* prefix, nsISupports* document);

}  // namespace qvext::documents
