#include "include_extension/recognition/address_match.h"

#include "include_extension/dom/TraceAddress.h"
#include "include_extension/dom/status_check.h"
#include "include_extension/recognition/public_suffix.h"
#include "manifest/match_pattern.h"
#include "platform/utf.h"
#include "tracecore/levels.h"
#include "tracecore/trace.h"

QV_TRACE_SOURCE("include_extension/Recognition.cpp");

namespace qvext::recognition {
namespace {

using platform::iequals_ascii;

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

bool same_owner(const address_parts_t& page, const address_parts_t& pattern) {
  return !page.host.empty() && !pattern.host.empty() && iequals_ascii(page.domain(), pattern.domain());
}

// Whether the two hosts look alike by their last two labels (and port) although their
// registrable domains differ.
bool alike_by_last_labels(const address_parts_t& page, const address_parts_t& pattern) {
  return iequals_ascii(last_two_labels(page.host), last_two_labels(pattern.host)) &&
         iequals_ascii(page.port, pattern.port);
}

// A form that asks for no address check is matched on its fields wherever the lookup table
// loads it. The table files manifests under the last two labels of the host, so under a suffix
// of two labels or more (co.uk, a hosting service's user pages) one key holds every owner's
// manifests and would offer each one's form on all the others' pages. There such a form takes
// part only when one of its own addresses names the page's registrable domain; elsewhere the
// key is one owner's, and the form keeps the freedom its author gave it.
comparison_t unchecked_match(const manifests::detection& detection, std::string_view page) {
  const address_parts_t parts = split_address(page);
  if (parts.host.empty() || public_suffix(parts.host).find('.') == std::string::npos) return {match_unchecked};
  const std::string site = registrable_domain(parts.host);
  for (const std::string* own : {&detection.web_ourl, &detection.web_murl, &detection.web_qurl}) {
    if (own->empty()) continue;
    const manifests::match_pattern parsed = manifests::parse_match_pattern(platform::utf8_to_utf16(*own));
    const address_parts_t form = split_address(platform::utf16_to_utf8(parsed.pattern));
    if (!form.host.empty() && registrable_domain(form.host) == site) return {match_unchecked};
  }
  return {match_different, refusal_t::shared_suffix};
}

}  // namespace

std::string address_parts_t::domain() const {
  std::string d = registrable_domain(host);
  if (!port.empty()) d.append(":").append(port);
  return d;
}

address_parts_t split_address(std::string_view address) {
  address_parts_t parts;
  std::size_t start = 0;
  if (std::size_t colon = address.find("://"); colon != std::string_view::npos) {
    parts.scheme = std::string(address.substr(0, colon));
    start = colon + 3;
  }
  std::string_view rest = address.substr(start);
  std::string_view before_query = rest.substr(0, rest.find_first_of("?#"));
  parts.host_and_path = std::string(before_query);
  std::size_t authority_end = before_query.find('/');
  std::string_view authority = before_query.substr(0, authority_end);
  if (authority_end != std::string_view::npos) parts.path = std::string(before_query.substr(authority_end));
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::size_t port_colon = std::string_view::npos;
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close != std::string_view::npos && close + 1 < authority.size() && authority[close + 1] == ':')
      port_colon = close + 1;
  } else {
    port_colon = authority.rfind(':');
  }
  if (port_colon != std::string_view::npos) {
    parts.port = std::string(authority.substr(port_colon + 1));
    authority = authority.substr(0, port_colon);
  }
  parts.host = std::string(authority);
  return parts;
}

comparison_t compare_address(std::string_view address, std::string_view pattern) {
  const address_parts_t page = split_address(address), form = split_address(pattern);
  if (is_downgrade(page, form)) return {match_different, refusal_t::downgrade};
  if (iequals_ascii(address, pattern)) return {match_exact};
  if (iequals_ascii(page.host_and_path, form.host_and_path)) return {match_host_and_path};
  if (same_owner(page, form)) {
    if (iequals_ascii(page.path, form.path)) return {match_domain_and_path};
    return {match_domain};
  }
  if (alike_by_last_labels(page, form)) return {match_different, refusal_t::other_owner};
  return {match_different};
}

comparison_t compare_wildcard(std::string_view address, std::string_view pattern) {
  const address_parts_t page = split_address(address), form = split_address(pattern);
  if (is_downgrade(page, form)) return {match_different, refusal_t::downgrade};
  if (same_owner(page, form)) return {match_domain};
  return {match_different, refusal_t::other_owner};
}

std::int32_t form_url_match(const manifests::detection& detection, std::u16string_view address) {
  if (detection.web_checkurl && address.empty()) {
    QV_TRACE("  URL list is empty then compare fields only");
    return match_different;
  }
  const std::string page = platform::utf16_to_utf8(address);
  std::string pattern;
  comparison_t result;
  if (!detection.web_checkurl) {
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
        result = compare_address(page, pattern);
        break;
      case 2:
      case 3:
        result = compare_wildcard(page, pattern);
        break;
      default:
        return match_none;
    }
  }
  if (tracecore::on() && result.refusal != refusal_t::none) {
    const address_parts_t page_parts = split_address(page), form_parts = split_address(pattern);
    if (result.refusal == refusal_t::downgrade)
      QV_TRACE(QV_LEVEL(0C) "  URL REFUSED: the form is for https, the page came over http");
    else if (result.refusal == refusal_t::shared_suffix)
      QV_TRACE(QV_LEVEL(0C) "  URL REFUSED: the form checks no address and names none on '%s', under '%s' that "
                            "other sites share",
               registrable_domain(page_parts.host).c_str(), public_suffix(page_parts.host).c_str());
    else
      QV_TRACE(QV_LEVEL(0C) "  URL REFUSED: the page's domain '%s' is not the form's '%s'", page_parts.domain().c_str(),
               form_parts.domain().c_str());
  }
  if (result.kind == match_different)
    QV_TRACE(QV_LEVEL(0C) "  URL DOES NOT MATCH: '%s'", dom::address_for_trace_utf8(address).c_str());
  return result.kind;
}

std::u16string address_domain(std::u16string_view address) {
  std::size_t host_start = 0;
  if (std::size_t colon = address.find(u"://"); colon != std::u16string_view::npos) host_start = colon + 3;
  std::size_t host_end = address.find(u'/', host_start);
  if (host_end == std::u16string_view::npos) host_end = address.size();
  std::size_t start = host_start;
  std::size_t dot = address.substr(0, host_end).rfind(u'.');
  if (dot != std::u16string_view::npos && dot > 0) {
    std::size_t second = address.substr(0, dot).rfind(u'.');
    if (second != std::u16string_view::npos && second + 1 > host_start) start = second + 1;
  }
  if (dot != std::u16string_view::npos && dot < host_start) start = host_start;
  return std::u16string(address.substr(start, host_end - start));
}

}  // namespace qvext::recognition
