// Document identifiers: a 32-bit number that keys the page state cache and the operation
// records, and that is the request ID of every request to the Agent about the document. 0
// means "no ID".
//
// The component keeps which document has which ID (mirrored_ids_t, keyed by the document
// object's identity). The page can write every attribute of its own document, so an ID is
// never read back from the page: the attribute "qvffagent_docid" (lower-case hexadecimal
// without prefix or leading zeros) is a mirror the component writes for the Agent and for
// tests to read. An attribute the page set before the component gave the document its ID, or
// changed afterwards, makes no document another one: it is traced ("docID attribute changed by
// the page") and written over. The profile ID a document is filled in with
// ("qvffagent_profileid") follows the same rule with its own mirrored_ids_t; its mirror is
// decimal, the text the profile link carried.
#pragma once

#include <atomic>
#include <cstddef>
#include <unordered_map>
#include <cstdint>
#include <string>
#include <string_view>

#include "xpcom/nsCOMPtr.h"
#include "xpcom/nsISupports.h"

namespace qvext::documents {

inline constexpr std::u16string_view kDocIdAttribute = u"qvffagent_docid";
inline constexpr std::u16string_view kProfileIdAttribute = u"qvffagent_profileid";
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

// The number the page shows in a mirror attribute (0: none or unreadable). What tests and the
// Agent read; never what decides which document a page is.
std::uint32_t read_id_mirror(nsISupports* document, std::u16string_view attribute);

// IDs the component gave to documents, each mirrored into an attribute of its document.
// Entries hold a reference to their document, so the key (the document's canonical
// nsISupports identity) cannot be reused by another object while the entry lives; an entry
// goes with erase() at unload or with the registry (one per browser window). Everything runs
// on the browser's user-interface thread.
class mirrored_ids_t {
 public:
  // How the mirror writes an ID: document IDs in hexadecimal (document_id_text), profile IDs in
  // decimal.
  enum class text_t { hexadecimal, decimal };

  // attribute: the mirror; name: how trace lines call the ID ("docID", "profileID").
  mirrored_ids_t(std::u16string_view attribute, const char* name, text_t text = text_t::hexadecimal)
      : attribute_(attribute), name_(name), text_(text) {}
  mirrored_ids_t(const mirrored_ids_t&) = delete;
  mirrored_ids_t& operator=(const mirrored_ids_t&) = delete;

  // The document's ID, 0 when it has none (or is null).
  std::uint32_t find(nsISupports* document) const;
  // Records id (not 0) for the document and writes the mirror. An attribute the page had put
  // there with another value is traced. False, with nothing recorded, when the mirror cannot
  // be written.
  [[nodiscard]] bool assign(nsISupports* document, std::uint32_t id);
  // Writes the mirror again when the page changed it (traced); true when it is as recorded.
  bool check_mirror(nsISupports* document);
  // Forgets the document and returns the ID it had (0: none). The mirror stays; see
  // remove_mirror.
  std::uint32_t erase(nsISupports* document);
  // Removes the mirror attribute; false when it could not be removed.
  [[nodiscard]] bool remove_mirror(nsISupports* document) const;
  std::size_t size() const noexcept { return ids_.size(); }

 private:
  struct entry_t {
    nsCOMPtr<nsISupports> document;  // keeps the key's object alive
    std::uint32_t id = 0;
  };
  void trace_page_change(nsISupports* document, std::u16string_view found) const;
  std::u16string text_of(std::uint32_t id) const;

  std::u16string_view attribute_;
  const char* name_;
  text_t text_;
  std::unordered_map<nsISupports*, entry_t> ids_;
};

// The document IDs of one browser window: fresh IDs from `ids`, recorded in the component and
// mirrored into "qvffagent_docid". Trace lines as the component has always written them.
class document_ids_t {
 public:
  explicit document_ids_t(tick_source_t ticks, document_id_issuer_t& ids = process_document_ids())
      : ticks_(ticks), issuer_(ids) {}

  // The document's ID or 0. A null document traces the error "get_assoc docID null document";
  // with report_missing a document without ID traces "Doc has no ID".
  std::uint32_t get(nsISupports* document, bool report_missing) const;
  // Gives the document an ID unless it has one. False (traced) for a null document or a
  // failed write of the mirror.
  [[nodiscard]] bool assign(nsISupports* document);
  // Forgets the document's ID and removes its mirror ("set_docID null document" or "failed
  // RemoveDocAttr" when that fails); returns the ID it had.
  std::uint32_t remove(nsISupports* document);
  std::size_t size() const noexcept { return ids_.size(); }

 private:
  tick_source_t ticks_;
  document_id_issuer_t& issuer_;
  mirrored_ids_t ids_{kDocIdAttribute, "docID"};
};

}  // namespace qvext::documents
