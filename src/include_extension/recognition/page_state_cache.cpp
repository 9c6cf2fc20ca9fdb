/*
 * Keeps a copy of each document's page state, with a verdict worked out from it, in a map keyed by
 * the ID that the injected source gives the document. Recognition writes through cached_state with
 * insert, which computes the verdict before locking. Readers copy a state or a verdict out under
 * the lock, so a later insert never alters what they hold. The page questions all pass through
 * get_page_verdict, which refuses a null document or one with an empty address before any lookup.
 */
#include "include_extension/recognition/page_state_cache.h"

#include <utility>

#include "include_extension/documents/DocumentAddress.h"
#include "include_extension/recognition/address_match.h"
#include "include_extension/dom/status_check.h"
#include "tracecore/levels.h"
#include "tracecore/trace.h"

QV_TRACE_SOURCE("include_extension/PageStateCache.cpp");

namespace qvext::recognition {

CPageStateCache::CPageStateCache(document_id_source_t ids) : ids_(std::move(ids)) {}

bool CPageStateCache::cached_state(nsISupports* document, page_state_t& state, bool insert, page_verdict_t* stored) {
  QV_SCOPE("CPageStateCache::cached_state");
  // A missing ID source counts as ID 0, and then every lookup fails; the source is asked to trace
  // documents without an ID.
  const std::uint32_t id = ids_ ? ids_(document, true) : 0;
  if (id == 0) return false;
  bool found = true;
  if (insert) {
    // The verdict is worked out outside the lock: it reads only the caller's state.
    entry_t entry{state, verdict_of(state)};
    if (stored) *stored = entry.verdict;
    std::lock_guard<std::mutex> hold(lock_);
    // insert_or_assign replaces an earlier recognition's entry for the same ID, so each document
    // has at most one.
    states_.insert_or_assign(id, std::move(entry));
  } else {
    std::lock_guard<std::mutex> hold(lock_);
    if (auto it = states_.find(id); it != states_.end()) {
      // The whole state is copied while the lock is held, so the caller's copy stays whole even if
      // another thread inserts right after.
      state = it->second.state;
    } else {
      found = false;
    }
  }
  QV_TRACE("docid = 0x%X, fInsert = %d, fRet = %d", unsigned(id), int(insert), int(found));
  return found;
}

bool CPageStateCache::cached_verdict(nsISupports* document, page_verdict_t& verdict) {
  QV_SCOPE("CPageStateCache::cached_state");
  const std::uint32_t id = ids_ ? ids_(document, true) : 0;
  if (id == 0) return false;
  bool found = true;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (auto it = states_.find(id); it != states_.end()) {
      // Only the verdict is copied, not the state, which keeps the questions' copy small.
      verdict = it->second.verdict;
    } else {
      found = false;
    }
  }
  QV_TRACE("docid = 0x%X, fInsert = %d, fRet = %d", unsigned(id), 0, int(found));
  return found;
}

bool CPageStateCache::cached_erase(nsISupports* document) {
  QV_SCOPE("CPageStateCache::cached_erase");
  const std::uint32_t id = ids_ ? ids_(document, true) : 0;
  if (id == 0) return false;
  bool erased;
  {
    std::lock_guard<std::mutex> hold(lock_);
    erased = states_.erase(id) != 0;
  }
  QV_TRACE("docid = 0x%X, fRet = %d", unsigned(id), int(erased));
  return erased;
}

void CPageStateCache::erase(std::uint32_t doc_id) {
  // ID 0 names no document, so nothing is erased; unlike cached_erase, this gives no result and
  // traces nothing.
  if (doc_id == 0) return;
  std::lock_guard<std::mutex> hold(lock_);
  states_.erase(doc_id);
}

std::size_t CPageStateCache::size() const {
  std::lock_guard<std::mutex> hold(lock_);
  return states_.size();
}

bool CPageStateCache::get_page_verdict(nsISupports* active_document, page_verdict_t& verdict) {
  QV_SCOPE("QVIntrn::getPageState");
  if (!active_document) {
    QV_TRACE(QV_LEVEL(04) "null entry[startup] document.");
    return false;
  }
  // A document without an address is refused even when the cache holds an entry for its ID.
  if (documents::document_address(active_document).empty()) {
    QV_TRACE_ERROR("url is empty", NS_ERROR_FAILURE);
    return false;
  }
  documents::trace_document("document ", active_document);
  if (!cached_verdict(active_document, verdict)) {
    QV_TRACE_ERROR("null page state", NS_ERROR_FAILURE);
    return false;
  }
  return true;
}

bool CPageStateCache::page_is_trained(nsISupports* active_document) {
  QV_SCOPE("ffcomm_t::thepage_is_trained");
  page_verdict_t verdict;
  bool trained = false;
  if (get_page_verdict(active_document, verdict)) {
    QV_TRACE("recognized %d form(s) in page state cache ", int(verdict.recognized));
    trained = verdict.recognized != 0;
  }
  QV_TRACE("fRet = %d", int(trained));
  return trained;
}

std::vector<const manifests::manifest*> site_manifests(const page_state_t& state) {
  std::vector<const manifests::manifest*> own;
  // The pointers point into state.manifests, so they stay valid only while that state lives and
  // its list is not changed.
  own.reserve(state.manifests.size());
  for (const manifests::manifest& m : state.manifests)
    if (manifest_names_site(m, state.page_host)) own.push_back(&m);
  return own;
}

bool is_password_change_screen(const page_state_t& state) {
  // For example, one password control or four gives false at once, before any manifest is checked.
  if (state.summary.passwords != 2 && state.summary.passwords != 3) return false;
  if (!state.recognized.empty()) return false;
  const std::vector<const manifests::manifest*> own = site_manifests(state);
  if (own.empty()) return false;
  for (const manifests::manifest* m : own)
    if (m->alien) return false;
  return true;
}

page_verdict_t verdict_of(const page_state_t& state) {
  page_verdict_t verdict;
  verdict.has_state = true;
  verdict.recognized = state.recognized.size();
  verdict.password_change = is_password_change_screen(state);
  verdict.good_for_logon = (state.summary.flags & sf_password) != 0;
  // With two or more recognized forms, the icon options stay at their defaults.
  if (state.recognized.size() == 1) {
    const manifests::manifest& m = state.manifest_of(state.recognized.front());
    // The current form is a position, as recognition keeps it.
    if (m.currentform >= 0 && std::size_t(m.currentform) < m.forms.size()) {
      // The icon comes from the manifest's currentform, not from the candidate's form position; a
      // currentform of -1 or past the end leaves one_form_icon false.
      const manifests::form& form = m.forms[std::size_t(m.currentform)];
      verdict.icon_options.icon_key = form.options.iconkey;
      verdict.icon_options.icon_location = form.options.iconlocation;
      verdict.one_form_icon = true;
    }
  }
  // The name is taken from the first recognized record, whatever the count.
  if (!state.recognized.empty()) verdict.first_recognized = manifests::full_name(state.manifest_of(state.recognized.front()));
  return verdict;
}

bool CPageStateCache::screen_is_password_change(nsISupports* active_document) {
  QV_SCOPE("ffcomm_t::thescreen_is_passwordchange");
  page_verdict_t verdict;
  bool change = get_page_verdict(active_document, verdict) && verdict.password_change;
  QV_TRACE("fRet = %d", int(change));
  return change;
}

bool CPageStateCache::page_is_good_for_logon(nsISupports* active_document) {
  QV_SCOPE("ffcomm_t::thepage_is_goodforlogon");
  page_verdict_t verdict;
  bool good = get_page_verdict(active_document, verdict) && verdict.good_for_logon;
  QV_TRACE("fRet = %d", int(good));
  return good;
}

manifest_icon_options_t CPageStateCache::page_manifest_options(nsISupports* active_document) {
  QV_SCOPE("ffcomm_t::thepage_manifestoptions");
  page_verdict_t verdict;
  const bool found = get_page_verdict(active_document, verdict) && verdict.one_form_icon;
  QV_TRACE("fRet = %d", int(found));
  // verdict is a local copy, so moving its options out leaves the cache untouched; a missing
  // verdict or a false one_form_icon gives the default options.
  return found ? std::move(verdict.icon_options) : manifest_icon_options_t{};
}

}  // namespace qvext::recognition
