/*
 * Issues 32-bit document IDs from a tick source, converts them to and from hexadecimal text, and
 * keeps per-document records whose attribute mirror is written but never relied on. document_ids_t
 * ties these together: assign draws a fresh ID from the shared issuer only for a document not yet
 * recorded, and otherwise rewrites a mirror the page altered. remove forgets the record, then
 * removes the attribute.
 */
#include "include_extension/documents/DocumentIds.h"

#include "tracecore/levels.h"
#include "platform/utf.h"
#include "include_extension/dom/Utils.h"
#include "tracecore/trace.h"
#include "xpcom/nsCOMPtr.h"

namespace qvext::documents {

using qvext::dom::GetDocAttr;
using qvext::dom::RemoveDocAttr;
using qvext::dom::SetDocAttr;
namespace {
nsCOMPtr<nsIDOMDocument> as_document(nsISupports* document) { return do_QueryInterface(document); }
}  // namespace

std::uint32_t new_document_id(tick_source_t ticks) {
  std::uint32_t id = ticks();
  // A reading of 0 would mean "no ID", so the clock is read once more before the fallback is used.
  if (id == 0) id = ticks();
  if (id == 0) id = kFallbackDocumentId;
  return id;
}

std::uint32_t document_id_issuer_t::next(tick_source_t ticks) noexcept {
  std::uint32_t id = new_document_id(ticks);
  std::uint32_t last = last_.load();
  for (;;) {
    std::uint32_t chosen = id;
    // The signed difference orders IDs across the wrap. With last 0xFFFFFFF0 and a reading of 5, 5
    // - 0xFFFFFFF0 is 21 as int32, which is positive, so 5 is kept. A reading equal to last gives
    // 0, so last + 1 is chosen. Before the first issue no comparison is made.
    if (issued_.load() && static_cast<std::int32_t>(id - last) <= 0) {
      chosen = last + 1;
      if (chosen == 0) chosen = 1;  // 0 means "no ID"
    }
    // On failure compare_exchange_weak reloads last with the current value, so the choice is
    // recomputed against the ID another caller just issued.
    if (last_.compare_exchange_weak(last, chosen)) {
      issued_.store(true);
      return chosen;
    }
  }
}

document_id_issuer_t& process_document_ids() noexcept {
  static document_id_issuer_t ids;
  return ids;
}

std::u16string document_id_text(std::uint32_t id) {
  // Digits come out least significant first and are copied back in reverse; the do-while makes 0
  // print as "0", and at most 8 digits fill buf.
  static constexpr char16_t digits[] = u"0123456789abcdef";
  char16_t buf[8];
  int n = 0;
  do {
    buf[n++] = digits[id & 0xF];
    id >>= 4;
  } while (id != 0);
  std::u16string text;
  while (n > 0) text.push_back(buf[--n]);
  return text;
}

std::uint32_t parse_document_id(std::u16string_view text) noexcept {
  // More than 8 digits could overflow 32 bits, so such text is rejected rather than wrapped.
  if (text.empty() || text.size() > 8) return 0;
  std::uint32_t id = 0;
  for (char16_t c : text) {
    std::uint32_t d;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else return 0;
    id = id * 16 + d;
  }
  return id;
}

std::uint32_t read_id_mirror(nsISupports* document, std::u16string_view attribute) {
  if (!document) return 0;
  return parse_document_id(GetDocAttr(as_document(document), attribute));
}

namespace {
// The canonical identity: the same pointer for every interface of one object.
nsCOMPtr<nsISupports> identity_of(nsISupports* document) { return do_QueryInterface(document); }
}  // namespace

std::uint32_t mirrored_ids_t::find(nsISupports* document) const {
  nsCOMPtr<nsISupports> key = identity_of(document);
  if (!key) return 0;
  auto it = ids_.find(key.get());
  return it == ids_.end() ? 0 : it->second.id;
}

void mirrored_ids_t::trace_page_change(nsISupports* document, std::u16string_view found) const {
  QV_TRACE(QV_LEVEL(04) "%s attribute changed by the page: %s, document [%p]", name_,
           platform::utf16_to_utf8(found.substr(0, 16)).c_str(), static_cast<void*>(document));
}

std::u16string mirrored_ids_t::text_of(std::uint32_t id) const {
  if (text_ == text_t::hexadecimal) return document_id_text(id);
  const std::string digits = std::to_string(id);
  return std::u16string(digits.begin(), digits.end());
}

bool mirrored_ids_t::assign(nsISupports* document, std::uint32_t id) {
  nsCOMPtr<nsISupports> key = identity_of(document);
  if (!key || id == 0) return false;
  nsCOMPtr<nsIDOMDocument> doc = as_document(document);
  const std::u16string text = text_of(id);
  const std::u16string found = GetDocAttr(doc, attribute_);
  // An empty attribute counts as unset; only a different non-empty value is traced before it is
  // overwritten.
  if (!found.empty() && found != text) trace_page_change(document, found);
  // The record is made only after the mirror is written, so a failed write leaves the document
  // without an ID.
  if (!SetDocAttr(doc, attribute_, text)) return false;
  ids_[key.get()] = entry_t{key, id};
  return true;
}

bool mirrored_ids_t::check_mirror(nsISupports* document) {
  const std::uint32_t id = find(document);
  if (id == 0) return false;
  nsCOMPtr<nsIDOMDocument> doc = as_document(document);
  const std::u16string text = text_of(id);
  const std::u16string found = GetDocAttr(doc, attribute_);
  if (found == text) return true;
  trace_page_change(document, found);
  static_cast<void>(SetDocAttr(doc, attribute_, text));  // the record decides either way
  return false;
}

std::uint32_t mirrored_ids_t::erase(nsISupports* document) {
  nsCOMPtr<nsISupports> key = identity_of(document);
  if (!key) return 0;
  auto it = ids_.find(key.get());
  if (it == ids_.end()) return 0;
  const std::uint32_t id = it->second.id;
  ids_.erase(it);
  return id;
}

bool mirrored_ids_t::remove_mirror(nsISupports* document) const {
  return RemoveDocAttr(as_document(document), attribute_);
}

std::uint32_t document_ids_t::get(nsISupports* document, bool report_missing) const {
  if (!document) {
    QV_TRACE_ERROR("get_assoc docID null document", NS_ERROR_INVALID_POINTER);
    return 0;
  }
  std::uint32_t id = ids_.find(document);
  if (id == 0 && report_missing) QV_TRACE(QV_LEVEL(0E) "Doc has no ID");
  return id;
}

bool document_ids_t::assign(nsISupports* document) {
  if (!document) {
    QV_TRACE_ERROR("set_docID null document", NS_ERROR_INVALID_POINTER);
    return false;
  }
  // A document already recorded keeps its ID; a repeated assign never draws a new one.
  if (ids_.find(document) != 0) {
    static_cast<void>(ids_.check_mirror(document));  // a changed mirror is traced and written over
    return true;
  }
  if (!ids_.assign(document, issuer_.next(ticks_))) {
    QV_TRACE_ERROR("failed set_docID", NS_ERROR_FAILURE);
    return false;
  }
  return true;
}

std::uint32_t document_ids_t::remove(nsISupports* document) {
  if (!document) {
    QV_TRACE_ERROR("set_docID null document", NS_ERROR_INVALID_POINTER);
    return 0;
  }
  const std::uint32_t id = ids_.erase(document);
  // The mirror is removed even when no ID was recorded, which also clears an attribute the page
  // set itself.
  if (!ids_.remove_mirror(document)) QV_TRACE_ERROR("failed RemoveDocAttr", NS_ERROR_FAILURE);
  return id;
}

}  // namespace qvext::documents
