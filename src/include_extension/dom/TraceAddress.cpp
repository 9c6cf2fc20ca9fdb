/*
 * Shortens an address for trace output by cutting off the query or fragment and replacing user
 * information in the authority with "...". authority_start finds where the authority begins,
 * address_for_trace looks for the last "@" before the authority's first "/", and the UTF-8 form
 * only converts that result.
 */
#include "include_extension/dom/TraceAddress.h"

#include "platform/utf.h"

namespace qvext::dom {
namespace {

bool is_scheme_char(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' ||
         c == u'-' || c == u'.';
}

// Where the authority of the address starts ("scheme://" or "//" at the start), or npos.
std::size_t authority_start(std::u16string_view address) {
  if (address.substr(0, 2) == u"//") return 2;
  const std::size_t colon = address.find(u"://");
  // A "://" at position 0 has no scheme, so it is not taken as an authority; every character
  // before it must be a scheme character.
  if (colon == 0 || colon == std::u16string_view::npos) return std::u16string_view::npos;
  for (std::size_t i = 0; i < colon; ++i)
    if (!is_scheme_char(address[i])) return std::u16string_view::npos;
  return colon + 3;
}

}  // namespace

std::u16string address_for_trace(std::u16string_view address) {
  const std::size_t cut = address.find_first_of(u"?#");
  const std::u16string_view kept = address.substr(0, cut);
  std::u16string out;
  const std::size_t start = authority_start(kept);
  // The authority ends at the first "/" after its start, or at the end of the kept address.
  const std::size_t end = start == std::u16string_view::npos ? start : kept.find(u'/', start);
  const std::size_t at = start == std::u16string_view::npos
                             ? start
                             : kept.substr(0, end == std::u16string_view::npos ? kept.size() : end).rfind(u'@');
  if (at != std::u16string_view::npos && at >= start) {
    out.append(kept.substr(0, start)).append(u"...").append(kept.substr(at));
  } else {
    out.append(kept);
  }
  // address[cut] is the first "?" or "#", so a query hides any fragment after it: "/a?x#y" gives
  // "/a + params ...".
  if (cut != std::u16string_view::npos) out += address[cut] == u'?' ? u" + params ..." : u" + fragment ...";
  return out;
}

std::string address_for_trace_utf8(std::u16string_view address) {
  return platform::utf16_to_utf8(address_for_trace(address));
}

}  // namespace qvext::dom
