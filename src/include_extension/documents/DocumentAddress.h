// The address of a document, and the one way documents and addresses reach the trace: through
// dom::address_for_trace, so that no query, user information or fragment (which may carry
// user data) appears in a trace line.
//
// A popup window's document (a prompt, which is not an HTML document) has no address of its
// own; the address of the page that opened it stands in. The component keeps that address
// itself, for the documents the popup flow marked: a page can write every attribute of its own
// document, so an address read back from the page would let any document that is not HTML
// (an XML page, say) choose whose site it is. The attribute "qvffagent_windowuri" only mirrors
// the recorded address for the Agent and for tests.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "include_extension/dom/TraceAddress.h"
#include "xpcom/nsCOMPtr.h"
#include "xpcom/nsISupports.h"

namespace qvext::documents {

// Written on a popup window's document: the address of the page that opened the popup. A
// mirror only; never read back.
inline constexpr std::u16string_view kWindowUriAttribute = u"qvffagent_windowuri";

// The openers' addresses of the popup documents the popup flow marked, keyed by the document
// object's identity. Entries hold a reference to their document, so that no other object can
// take its key while the entry lives; whoever marks a document unmarks it (document_tracker_t
// does when the document unloads or its window goes). One for the process, since every part of
// the component asks document_address; a lock keeps it whole.
class popup_addresses_t {
 public:
  // Records (or replaces) the address that stands in for the document's own.
  void mark(nsISupports* document, std::u16string_view opener);
  // Forgets the document; nothing happens when it was not marked.
  void unmark(nsISupports* document);
  // The address recorded for the document, if it was marked.
  std::optional<std::u16string> find(nsISupports* document) const;
  std::size_t size() const;

 private:
  struct entry_t {
    nsCOMPtr<nsISupports> document;  // keeps the key's object alive
    std::u16string opener;
  };
  mutable std::mutex lock_;
  std::unordered_map<nsISupports*, entry_t> entries_;
};

popup_addresses_t& process_popup_addresses();

// The HTML document's URL; otherwise the opener's address recorded for a marked popup
// document. Empty (traced) when neither gives one.
std::u16string document_address(nsISupports* document);

// The address as a trace line may show it (dom/TraceAddress.h).
using qvext::dom::address_for_trace;

// Traces "<prefix>[<pointer>].<address for trace>", or "<prefix>[<pointer>].empty URL".
void trace_document(const char* prefix, nsISupports* document);

}  // namespace qvext::documents
