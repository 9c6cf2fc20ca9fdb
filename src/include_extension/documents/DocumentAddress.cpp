/*
 * Keeps, for the whole process, the opener address recorded for popup documents, and resolves a
 * document's address. An HTML document answers with its own URL; any other object gets the address
 * recorded by mark. Entries are found through the object's canonical nsISupports identity, so
 * every interface pointer of one document reaches the same entry. One mutex guards the map, and
 * unmark moves the entry out so that the document's reference is released only after the lock is
 * let go. trace_document formats the resolved address for a trace line.
 */
#include "include_extension/documents/DocumentAddress.h"

#include "platform/utf.h"
#include "tracecore/trace.h"
#include "xpcom/dom/nsIDOMHTMLDocument.h"
#include "xpcom/nsCOMPtr.h"
#include "xpcom/ns_string.h"

namespace qvext::documents {
namespace {

// The canonical identity: the same pointer for every interface of one object.
nsCOMPtr<nsISupports> identity_of(nsISupports* document) { return do_QueryInterface(document); }

}  // namespace

void popup_addresses_t::mark(nsISupports* document, std::u16string_view opener) {
  nsCOMPtr<nsISupports> key = identity_of(document);
  if (!key) return;
  std::lock_guard<std::mutex> hold(lock_);
  entries_[key.get()] = entry_t{key, std::u16string(opener)};
}

void popup_addresses_t::unmark(nsISupports* document) {
  nsCOMPtr<nsISupports> key = identity_of(document);
  if (!key) return;
  entry_t gone;  // released after the lock: a document's release may run code of its own
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = entries_.find(key.get());
    if (it == entries_.end()) return;
    gone = std::move(it->second);
    entries_.erase(it);
  }
}

std::optional<std::u16string> popup_addresses_t::find(nsISupports* document) const {
  nsCOMPtr<nsISupports> key = identity_of(document);
  if (!key) return std::nullopt;
  std::lock_guard<std::mutex> hold(lock_);
  auto it = entries_.find(key.get());
  if (it == entries_.end()) return std::nullopt;
  return it->second.opener;
}

std::size_t popup_addresses_t::size() const {
  std::lock_guard<std::mutex> hold(lock_);
  return entries_.size();
}

popup_addresses_t& process_popup_addresses() {
  static popup_addresses_t addresses;
  return addresses;
}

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
    // Only an object that is not an HTML document gets here; an unmarked one, or one marked with
    // an empty opener, yields an empty address and a trace.
    std::u16string address = process_popup_addresses().find(document).value_or(std::u16string());
    if (address.empty()) QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return address;
  } catch (...) {
    QV_TRACE_ERROR("getURL oo", NS_ERROR_FAILURE);
    return {};
  }
}

void trace_document(const char* prefix, nsISupports* document) {
  // Checked first so that no address is resolved while tracing is off.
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
