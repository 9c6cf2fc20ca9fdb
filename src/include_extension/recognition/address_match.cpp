#include "include_extension/recognition/address_match.h"

#include <optional>

#include "include_extension/dom/TraceAddress.h"
#include "include_extension/dom/status_check.h"
#include "manifest/locations/url_domain.h"
#include "manifest/match_pattern.h"
#include "manifest/sites/address.h"
#include "manifest/sites/public_suffix.h"
#include "platform/utf.h"
#include "tracecore/levels.h"
#include "tracecore/trace.h"

QV_TRACE_SOURCE("include_extension/Recognition.cpp");

namespace qvext::recognition {
namespace {

using platform::iequals_ascii;
using manifests::sites::public_suffix;
using manifests::sites::registrable_domain;

// The last two labels of a host, the rule that a lookup-table key follows; used only to tell
// when the registrable domain refused what that rule would have accepted.
std::string_view last_two_labels(std::string_view host) {
  std::size_t dot = host.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return host;
  std::size_t second = host.rfind('.', dot - 1);
  return second == std::string_view::npos ? host : host.substr(second + 1);
}

bool is_downgrade(const address_parts_t& page, const address_parts_t& pattern) {
  return iequals_ascii(pattern.scheme, "https") && iequals_ascii(page.scheme, "http");
}

// A page whose scheme is not http or https (about:, data:, javascript:, file:...) belongs to no
// site, whatever its path or fragment says. An address written without a scheme is a stored
// one, read as a host and path.
bool names_no_site(const address_parts_t& page) {
  return !page.scheme.empty() && (!manifests::sites::is_web_scheme(page.scheme) || page.host.empty());
}

// A pattern that names a scheme asks for it: the page must have the same one, or https where
// the pattern says http. A pattern without a scheme matches any.
bool other_scheme(const address_parts_t& page, const address_parts_t& pattern) {
  if (pattern.scheme.empty() || iequals_ascii(page.scheme, pattern.scheme)) return false;
  return !(iequals_ascii(pattern.scheme, "http") && iequals_ascii(page.scheme, "https"));
}

// The refusals every comparison makes before it looks at hosts and paths.
std::optional<comparison_t> refused_scheme(const page_address_t& page, const address_parts_t& pattern) {
  if (page.no_site) return comparison_t{match_different, refusal_t::no_site};
  if (is_downgrade(page.parts, pattern)) return comparison_t{match_different, refusal_t::downgrade};
  if (other_scheme(page.parts, pattern)) return comparison_t{match_different, refusal_t::other_scheme};
  return std::nullopt;
}

bool same_owner(const page_address_t& page, const address_parts_t& pattern) {
  return !page.parts.host.empty() && !pattern.host.empty() && iequals_ascii(page.domain, pattern.domain());
}

// Whether the two hosts look alike by their last two labels (and port) although their
// registrable domains differ.
bool alike_by_last_labels(const address_parts_t& page, const address_parts_t& pattern) {
  return iequals_ascii(last_two_labels(page.host), last_two_labels(pattern.host)) &&
         iequals_ascii(page.port, pattern.port);
}

// The lookup table files manifests under the last two labels of the host, so under a suffix
// of two labels or more (co.uk, a hosting service's user pages) one key holds every owner's
// manifests. True when the page's host lies under such a suffix.
bool shares_lookup_key(std::string_view page_host) {
  return !page_host.empty() && public_suffix(page_host).find('.') != std::string::npos;
}

// Whether one of the form's own addresses (original, match or quick-link address) names the
// registrable domain `site`.
bool names_domain(const manifests::detection& detection, const std::string& site) {
  for (const std::string* own : {&detection.web_ourl, &detection.web_murl, &detection.web_qurl}) {
    if (own->empty()) continue;
    const manifests::match_pattern parsed = manifests::parse_match_pattern(platform::utf8_to_utf16(*own));
    const address_parts_t form = split_address(platform::utf16_to_utf8(parsed.pattern));
    if (!form.host.empty() && registrable_domain(form.host) == site) return true;
  }
  return false;
}

// A form that asks for no address check is matched on its fields wherever the lookup table
// loads it. Where the page's lookup key holds every owner's manifests, such a form would be
// offered on all the others' pages: there it takes part only when one of its own addresses
// names the page's registrable domain; elsewhere the key is one owner's, and the form keeps the
// freedom its author gave it.
comparison_t unchecked_match(const manifests::detection& detection, const page_address_t& page) {
  if (!page.shared_key) return {match_unchecked};
  if (names_domain(detection, page.site)) return {match_unchecked};
  return {match_different, refusal_t::shared_suffix};
}

comparison_t compare_page(const page_address_t& page, std::string_view pattern) {
  const address_parts_t form = split_address(pattern);
  if (std::optional<comparison_t> refused = refused_scheme(page, form)) return *refused;
  if (iequals_ascii(page.text, pattern)) return {match_exact};
  if (iequals_ascii(page.parts.host_and_path, form.host_and_path)) return {match_host_and_path};
  if (same_owner(page, form)) {
    if (iequals_ascii(page.parts.path, form.path)) return {match_domain_and_path};
    return {match_domain};
  }
  if (alike_by_last_labels(page.parts, form)) return {match_different, refusal_t::other_owner};
  return {match_different};
}

comparison_t compare_page_wildcard(const page_address_t& page, std::string_view pattern) {
  const address_parts_t form = split_address(pattern);
  if (std::optional<comparison_t> refused = refused_scheme(page, form)) return *refused;
  if (same_owner(page, form)) return {match_domain};
  return {match_different, refusal_t::other_owner};
}

}  // namespace

std::string address_parts_t::domain() const {
  std::string d = registrable_domain(host);
  if (!port.empty()) d.append(":").append(port);
  return d;
}

address_parts_t split_address(std::string_view address) {
  const manifests::sites::address_t parsed = manifests::sites::parse_address(address);
  address_parts_t parts;
  parts.scheme = std::string(parsed.scheme);
  parts.host_and_path = std::string(parsed.host_and_path);
  parts.host = std::string(parsed.host);
  parts.port = std::string(parsed.port);
  parts.path = std::string(parsed.path);
  return parts;
}

page_address_t::page_address_t(std::u16string_view address)
    : page_address_t(std::string_view(platform::utf16_to_utf8(address))) {
  wide.assign(address);  // the trace shows the address as the page gave it
}

page_address_t::page_address_t(std::string_view address)
    : wide(platform::utf8_to_utf16(address)),
      text(address),
      parts(split_address(address)),
      site(registrable_domain(parts.host)),
      domain(parts.port.empty() ? site : site + ":" + parts.port),
      no_site(names_no_site(parts)),
      shared_key(shares_lookup_key(parts.host)) {}

comparison_t compare_address(std::string_view address, std::string_view pattern) {
  return compare_page(page_address_t(address), pattern);
}

comparison_t compare_wildcard(std::string_view address, std::string_view pattern) {
  return compare_page_wildcard(page_address_t(address), pattern);
}

std::int32_t form_url_match(const manifests::detection& detection, const page_address_t& page) {
  if (detection.web_checkurl && page.wide.empty()) {
    QV_TRACE("  URL list is empty then compare fields only");
    return match_different;
  }
  std::string pattern;
  comparison_t result;
  if (page.no_site) {
    result = {match_different, refusal_t::no_site};
  } else if (!detection.web_checkurl) {
    result = unchecked_match(detection, page);
  } else {
    const manifests::match_pattern parsed =
        manifests::parse_match_pattern(platform::utf8_to_utf16(detection.web_murl));
    pattern = platform::utf16_to_utf8(parsed.pattern);
    switch (parsed.mode) {
      case 0:
        result = unchecked_match(detection, page);
        break;
      case 1:
        result = compare_page(page, pattern);
        break;
      case 2:
      case 3:
        result = compare_page_wildcard(page, pattern);
        break;
      default:
        return match_none;
    }
  }
  if (tracecore::on() && result.refusal != refusal_t::none) {
    const address_parts_t& page_parts = page.parts;
    const address_parts_t form_parts = split_address(pattern);
    if (result.refusal == refusal_t::downgrade)
      QV_TRACE(QV_LEVEL(0C) "  URL REFUSED: the form is for https, the page came over http");
    else if (result.refusal == refusal_t::no_site)
      QV_TRACE(QV_LEVEL(0C) "  URL REFUSED: a '%s' address belongs to no site, only http and https addresses do",
               page_parts.scheme.c_str());
    else if (result.refusal == refusal_t::other_scheme)
      QV_TRACE(QV_LEVEL(0C) "  URL REFUSED: the form is for '%s', the page came over '%s'", form_parts.scheme.c_str(),
               page_parts.scheme.c_str());
    else if (result.refusal == refusal_t::shared_suffix)
      QV_TRACE(QV_LEVEL(0C) "  URL REFUSED: the form checks no address and names none on '%s', under '%s' that "
                            "other sites share",
               page.site.c_str(), public_suffix(page_parts.host).c_str());
    else
      QV_TRACE(QV_LEVEL(0C) "  URL REFUSED: the page's domain '%s' is not the form's '%s'", page.domain.c_str(),
               form_parts.domain().c_str());
  }
  // A form that asks for the check and is left unchecked by its pattern (none, or a "[m0]:"
  // pattern with the option off) did not match the address either, and is traced so.
  if (result.kind == match_different || (detection.web_checkurl && !address_matches(result.kind)))
    QV_TRACE(QV_LEVEL(0C) "  URL DOES NOT MATCH: '%s'", dom::address_for_trace_utf8(page.wide).c_str());
  return result.kind;
}

bool manifest_names_site(const manifests::manifest& manifest, std::string_view page_host) {
  if (!shares_lookup_key(page_host)) return true;
  const std::string site = registrable_domain(page_host);
  for (const manifests::form& form : manifest.forms)
    if (names_domain(form.detection, site)) return true;
  return false;
}

std::u16string address_domain(std::u16string_view address) { return manifests::locations::url_domain(address); }

}  // namespace qvext::recognition
