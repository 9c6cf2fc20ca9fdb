// Document identifiers: a 32-bit number kept on the document as the attribute
// "qvffagent_docid", in lower-case hexadecimal without prefix or leading zeros. It keys the
// page state cache and the operation records, and it is the request ID of every request to
// the Agent about the document. 0 means "no ID".
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "xpcom/nsISupports.h"

namespace qvext::documents {

inline constexpr std::u16string_view kDocIdAttribute = u"qvffagent_docid";
// Used when the tick count reads 0 twice, so that a fresh ID is never "no ID".
inline constexpr std::uint32_t kFallbackDocumentId = 0x0BADF00D;

// The millisecond tick count of the system (wrapping at 2^32).
using tick_source_t = std::uint32_t (*)();

// A fresh ID: the tick count, read a second time when the first reading is 0, and
// kFallbackDocumentId when that is 0 too.
std::uint32_t new_document_id(tick_source_t ticks);

// Hands out document IDs. The bare tick count would give two documents first activated within
// one step of the clock (GetTickCount advances in steps of 10 to 16 ms) the same ID; they would
// then share a cache entry and an operation record, and a fill-in meant for one page could be
// written into the other. So an ID that is not after the last one handed out (compared across
// the wrap of the tick count) becomes the last one plus one.
class document_id_issuer_t {
 public:
  std::uint32_t next(tick_source_t ticks) noexcept;

 private:
  std::atomic<std::uint32_t> last_{0};
  std::atomic<bool> issued_{false};
};

// The issuer shared by every component of the process (one per browser window).
document_id_issuer_t& process_document_ids() noexcept;

// "badf00d", "1", "0".
std::u16string document_id_text(std::uint32_t id);
// The hexadecimal text read back; 0 for empty, non-hexadecimal or over-long text.
std::uint32_t parse_document_id(std::u16string_view text) noexcept;

// The document's ID or 0. A null document traces the error "get_assoc docID null document";
// with report_missing an absent or unreadable ID traces "Doc has no ID".
std::uint32_t get_document_id(nsISupports* document, bool report_missing);
// Gives the document an ID from `ids` unless it has one. False (traced) for a null document or a
// failed write.
[[nodiscard]] bool assign_document_id(nsISupports* document, tick_source_t ticks,
                        document_id_issuer_t& ids = process_document_ids());
// Removes the ID; traces "set_docID null document" or "failed RemoveDocAttr" on failure.
[[nodiscard]] bool remove_document_id(nsISupports* document);

}  // namespace qvext::documents
