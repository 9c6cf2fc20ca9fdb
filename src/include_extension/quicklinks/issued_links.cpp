/*
 * Keeps a mutex-guarded queue of issued profile links in issue order. Each public call locks,
 * drops entries older than kLifetime by the injected clock, and then adds, matches-and-removes, or
 * counts. take removes only the first entry whose comparable address and ID text both match, so
 * each issue can be taken once.
 */
#include "include_extension/quicklinks/issued_links.h"

#include <algorithm>
#include <utility>

#include "include_extension/quicklinks/profile_link.h"

namespace qvext::quicklinks {

issued_links_t::issued_links_t(clock_fn clock) : clock_(std::move(clock)) {
  // A null clock falls back to the steady clock, so clock_ is always callable.
  if (!clock_) clock_ = [] { return clock_t::now(); };
}

void issued_links_t::drop_expired(clock_t::time_point now) {
  // Entries are in the order they were issued (the clock is monotonic): the expired ones lead.
  while (!entries_.empty() && now - entries_.front().issued >= kLifetime) entries_.pop_front();
}

void issued_links_t::issue(std::u16string_view address, std::u16string_view id_text) {
  std::lock_guard<std::mutex> hold(lock_);
  const clock_t::time_point now = clock_();
  drop_expired(now);
  // At capacity the oldest unexpired entry goes: with 16 pending, issuing a 17th drops the first.
  if (entries_.size() >= kCapacity) entries_.pop_front();
  entries_.push_back(entry_t{comparable_address(address), std::u16string(id_text), now});
}

bool issued_links_t::take(std::u16string_view address, std::u16string_view id_text) {
  std::lock_guard<std::mutex> hold(lock_);
  drop_expired(clock_());
  const std::u16string wanted = comparable_address(address);
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const entry_t& e) { return e.id_text == id_text && e.address == wanted; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

std::size_t issued_links_t::pending() {
  std::lock_guard<std::mutex> hold(lock_);
  drop_expired(clock_());
  return entries_.size();
}

std::shared_ptr<issued_links_t> process_issued_links() {
  static const std::shared_ptr<issued_links_t> links = std::make_shared<issued_links_t>();
  return links;
}

}  // namespace qvext::quicklinks
