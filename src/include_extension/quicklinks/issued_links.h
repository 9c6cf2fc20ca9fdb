// The profile links this process handed out, so that only those can leave a profile pending on
// a document. Any page or mail can hold an address with "qvprofileid=": if every such address
// made the component ask the Agent to fill that profile in, a planted link could make the
// Agent write a chosen profile into another site's form. A profile link counts only when the
// component built it from a quick-link record a short while before, for that site address and
// that profile, and it counts once. The registry is one for the process: the browser may open
// a quick link in another window, whose component then sees the profile link.
//
//   issued_links_t issued;
//   issued.issue(u"https://bank.test/login", u"12");    // QuickLinkToProfileLink built it
//   issued.take(u"https://bank.test/login", u"12");     // true, and gone
//   issued.take(u"https://bank.test/login", u"12");     // false
//
// Every window's component reaches the process's registry; a lock keeps it whole should two
// of them ever run on different threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace qvext::quicklinks {

class issued_links_t {
 public:
  using clock_t = std::chrono::steady_clock;
  using clock_fn = std::function<clock_t::time_point()>;

  // Long enough for the browser to open the address, short enough that a link seen once cannot
  // be replayed much later.
  static constexpr std::chrono::seconds kLifetime{120};
  // Quick links are opened one at a time by the user; the oldest goes when more are pending.
  static constexpr std::size_t kCapacity = 16;

  // clock: where the time comes from (null: the steady clock).
  explicit issued_links_t(clock_fn clock = nullptr);

  // Records a profile link built for `address` (the record's site address, before the
  // parameter was added) and the profile ID text it carries.
  void issue(std::u16string_view address, std::u16string_view id_text);

  // Whether a link for the address (compared as comparable_address does) and the ID text was
  // issued within the lifetime and not yet taken; a matching one is removed.
  bool take(std::u16string_view address, std::u16string_view id_text);

  // Links issued, not yet taken and not expired.
  std::size_t pending();

 private:
  struct entry_t {
    std::u16string address;  // comparable_address of the site address
    std::u16string id_text;
    clock_t::time_point issued;
  };
  void drop_expired(clock_t::time_point now);

  clock_fn clock_;
  std::mutex lock_;
  std::deque<entry_t> entries_;  // oldest first
};

// The registry shared by every component of the process (one per browser window).
std::shared_ptr<issued_links_t> process_issued_links();

}  // namespace qvext::quicklinks
