// How a page's address compares with the URL pattern of a manifest form, and the domain of an
// address that the feedback display shows.
//
// Match kinds: 0 none; 1 the form asks for no address check (or has no pattern); 2 the address
// does not match; 3 the whole address equals the pattern; 4 equal host and path (scheme, query
// and fragment aside); 5 equal registrable domain and path on another host; 6 equal registrable
// domain.
//
// Rules keep a form's credentials with the site that owns them: "the same domain" means the
// same registrable domain (manifest/sites/public_suffix.h), never just the last two labels, so
// that sites under a shared suffix (example.co.uk, user pages of a hosting service) are not each
// other's; a pattern that names https never matches a page served over plain http, so that a
// network attacker cannot downgrade the page and collect what is filled in; only an http or
// https page belongs to a site at all (its scheme and host read as a URL parser reads them,
// manifest/sites/address.h), and a pattern that names a scheme matches only pages of that
// scheme, or https pages for an http pattern. Each refusal is traced with the reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "manifest/model.h"

namespace qvext::recognition {

enum url_match_kind : std::int32_t {
  match_none = 0,
  match_unchecked = 1,
  match_different = 2,
  match_exact = 3,
  match_host_and_path = 4,
  match_domain_and_path = 5,
  match_domain = 6,
};

// True for the kinds under which a form is matched against the page (1 and 3 to 6).
constexpr bool takes_part(std::int32_t kind) noexcept { return kind == 1 || (kind >= 3 && kind <= 6); }
// True for the kinds that say the address belongs to the form's site (3 to 6).
constexpr bool address_matches(std::int32_t kind) noexcept { return kind >= 3 && kind <= 6; }

// The parts of an address that matching compares (UTF-8; letter case as written), as
// manifests::sites::parse_address reads them.
struct address_parts_t {
  std::string scheme;         // before the first ":" (a URL parser's scheme); empty when none
  std::string host_and_path;  // after "//" up to "?" or "#"
  std::string host;           // the host name: no user information, no port; empty when the
                              // address names none (a scheme other than http or https)
  std::string port;           // after the host's ":", empty when none
  std::string path;           // from the end of the host and port up to "?" or "#"
  // The registrable domain of the host (lower case) with ":port" when the address has one.
  std::string domain() const;
  std::string domain_and_path() const { return domain() + path; }
};
address_parts_t split_address(std::string_view address);

// A page's address read once, for matching every form of a recognition against it: what each
// match would otherwise split and look up again, once per form.
struct page_address_t {
  explicit page_address_t(std::u16string_view address);
  explicit page_address_t(std::string_view address);  // UTF-8
  std::u16string wide;    // as the page gave it
  std::string text;       // UTF-8
  address_parts_t parts;
  std::string site;       // the registrable domain of the host (lower case)
  std::string domain;     // parts.domain(): the site with ":port" when there is one
  bool no_site = false;   // the scheme is not http or https, or the address names no host
  bool shared_key = false;  // the host lies under a suffix whose lookup key other owners share
};

// Why a comparison refused an address that the last two labels or the scheme alone would have
// let through; shared_suffix: a form that checks no address names none on the page's site, and
// the page lies under a suffix whose lookup key other owners share; no_site: the page's scheme
// is not http or https, so it belongs to no site; other_scheme: the pattern names another
// scheme than the page's (and not http for an https page).
enum class refusal_t { none, other_owner, downgrade, shared_suffix, no_site, other_scheme };

struct comparison_t {
  std::int32_t kind = match_different;
  refusal_t refusal = refusal_t::none;
};

// The pattern comparison of a page address with a pattern text: 3, 4, 5, 6 or 2 (letter case
// ignored), with the refusals above.
comparison_t compare_address(std::string_view address, std::string_view pattern);

// The kind-6 answer of the wildcard pattern modes: the address and the pattern must name the
// same registrable domain (and the pattern must not ask for https on an http page).
comparison_t compare_wildcard(std::string_view address, std::string_view pattern);

// The match kind of one form on a page address, traced as recognition traces it ("  URL list
// is empty then compare fields only", "  URL DOES NOT MATCH: '%s'" and the refusals). A form
// that checks no address is unchecked (1), except on a page under a suffix of two labels or
// more, where it must name the page's registrable domain in one of its addresses (else 2). On a
// page whose scheme is not http or https every form gets 2.
std::int32_t form_url_match(const manifests::detection& detection, const page_address_t& page);
inline std::int32_t form_url_match(const manifests::detection& detection, std::u16string_view address) {
  return form_url_match(detection, page_address_t(address));
}

// Whether a manifest may speak for the site of a page whose host is `page_host`: under a suffix
// whose lookup key other owners share (two labels or more), only when an address of one of its
// forms names the page's registrable domain; on any other host always, as the key is then one
// owner's. The rule that a form checking no address follows, applied to a whole manifest.
bool manifest_names_site(const manifests::manifest& manifest, std::string_view page_host);

// The domain of an address as the lookup table keys it and the feedback display shows it: the
// host with its port, from its second-last label on ("login.example.com:443" gives
// "example.com:443"; a host of one or two labels is its own domain). Letter case is kept. Empty
// for an address whose scheme is not http or https.
std::u16string address_domain(std::u16string_view address);

}  // namespace qvext::recognition
