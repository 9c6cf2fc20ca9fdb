// Attributes kept on a document: they live on the document's root element, so they go with
// the document and need no table of our own. A failed step is traced as "<step> [<status>]".
#pragma once

#include <string>
#include <string_view>

#include "xpcom/nsISupports.h"

namespace qvext {

// The attribute's text; empty when the document is null, the attribute is absent or a step
// fails.
std::u16string get_document_attribute(nsISupports* document, std::u16string_view name);
// True only when the attribute was written.
bool set_document_attribute(nsISupports* document, std::u16string_view name, std::u16string_view value);
// True when the attribute is gone afterwards (also when it never existed).
bool remove_document_attribute(nsISupports* document, std::u16string_view name);

}  // namespace qvext
