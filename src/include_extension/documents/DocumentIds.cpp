#include "include_extension/documents/DocumentIds.h"

#include "tracecore/levels.h"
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
  if (id == 0) id = ticks();
  if (id == 0) id = kFallbackDocumentId;
  return id;
}

std::uint32_t document_id_issuer_t::next(tick_source_t ticks) noexcept {
  std::uint32_t id = new_document_id(ticks);
  std::uint32_t last = last_.load();
  for (;;) {
    std::uint32_t chosen = id;
    if (issued_.load() && static_cast<std::int32_t>(id - last) <= 0) {
      chosen = last + 1;
      if (chosen == 0) chosen = 1;  // 0 means "no ID"
    }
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

std::uint32_t get_document_id(nsISupports* document, bool report_missing) {
  if (!document) {
    QV_TRACE_ERROR("get_assoc docID null document", NS_ERROR_INVALID_POINTER);
    return 0;
  }
  std::uint32_t id = parse_document_id(GetDocAttr(as_document(document), kDocIdAttribute));
  if (id == 0 && report_missing) QV_TRACE(QV_LEVEL(0E) "Doc has no ID");
  return id;
}

bool assign_document_id(nsISupports* document, tick_source_t ticks, document_id_issuer_t& ids) {
  if (!document) {
    QV_TRACE_ERROR("set_docID null document", NS_ERROR_INVALID_POINTER);
    return false;
  }
  if (get_document_id(document, false) != 0) return true;
  if (!SetDocAttr(as_document(document), kDocIdAttribute, document_id_text(ids.next(ticks)))) {
    QV_TRACE_ERROR("failed set_docID", NS_ERROR_FAILURE);
    return false;
  }
  return true;
}

bool remove_document_id(nsISupports* document) {
  if (!document) {
    QV_TRACE_ERROR("set_docID null document", NS_ERROR_INVALID_POINTER);
    return false;
  }
  if (!RemoveDocAttr(as_document(document), kDocIdAttribute)) {
    QV_TRACE_ERROR("failed RemoveDocAttr", NS_ERROR_FAILURE);
    return false;
  }
  return true;
}

}  // namespace qvext::documents
