/*
 * Parses and rewrites the address text of quick links and profile links. leading_decimal is the
 * one number reader: quicklink_number applies it after the marker and strip_profile_link applies
 * it to the parameter value, and both map failure to kNoNumber. profile_link_address and
 * strip_profile_link edit text around kProfileParameter. comparable_address normalizes scheme and
 * host case and an empty path, so issued and returned addresses compare equal.
 */
#include "include_extension/quicklinks/profile_link.h"

#include <limits>

namespace qvext::quicklinks {

std::optional<std::int32_t> leading_decimal(std::u16string_view text) noexcept {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    ++i;
  }
  const std::size_t first_digit = i;
  // Accumulated as a negative number, whose range holds the magnitude of INT32_MIN.
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // Subtracting each digit keeps value non-positive, so "-2147483648" fits. "2147483648" also
    // passes this check and is refused by the positive-range test below.
    value = value * 10 - (text[i] - u'0');
    if (value < std::numeric_limits<std::int32_t>::min()) return std::nullopt;
  }
  // A sign alone or a text with no leading digit, such as "+" or "x1", yields none.
  if (i == first_digit) return std::nullopt;
  if (!negative) {
    if (-value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(-value);
  }
  return static_cast<std::int32_t>(value);
}

std::int32_t quicklink_number(std::u16string_view address) noexcept {
  const std::size_t at = address.find(kQuickLinkMarker);
  if (at == std::u16string_view::npos) return kNoNumber;
  return leading_decimal(address.substr(at + kQuickLinkMarker.size())).value_or(kNoNumber);
}

std::u16string profile_id_text(std::int32_t profile) {
  const std::string digits = std::to_string(profile);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string profile_link_address(std::u16string_view site, std::int32_t profile) {
  std::u16string out(site);
  const bool more_parameters = site.find(u'?') != std::u16string_view::npos || site.find(u'#') != std::u16string_view::npos;
  out += more_parameters ? u'&' : u'?';
  out += kProfileParameter;
  out += profile_id_text(profile);
  return out;
}

stripped_link_t strip_profile_link(std::u16string_view address) {
  stripped_link_t link;
  link.address = std::u16string(address);
  const std::size_t at = address.find(kProfileParameter);
  if (at == std::u16string_view::npos) return link;
  const std::size_t value = at + kProfileParameter.size();
  const std::size_t amp = address.find(u'&', value);
  std::u16string_view head;
  std::u16string_view rest;
  if (amp != std::u16string_view::npos) {
    link.id_text = std::u16string(address.substr(value, amp - value));
    head = address.substr(0, at);
    rest = address.substr(amp + 1);
  } else {
    link.id_text = std::u16string(address.substr(value));
    // As the last parameter, the separator before it goes too: "x?qvprofileid=12" leaves "x".
    head = address.substr(0, at == 0 ? 0 : at - 1);
  }
  link.found = true;
  link.address = std::u16string(head);
  link.address += rest;
  // "12x" reads as 12, while a non-numeric value such as "ab" gives kNoNumber.
  link.profile = link.id_text.empty() ? kNoNumber : leading_decimal(link.id_text).value_or(kNoNumber);
  return link;
}

namespace {

char16_t lower_ascii(char16_t c) noexcept { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

bool is_scheme_char(char16_t c) noexcept {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' ||
         c == u'.';
}

}  // namespace

std::u16string comparable_address(std::u16string_view address) {
  std::u16string out(address);
  std::size_t colon = 0;
  while (colon < out.size() && is_scheme_char(out[colon])) ++colon;
  if (colon == 0 || colon >= out.size() || out[colon] != u':') return out;
  for (std::size_t i = 0; i < colon; ++i) out[i] = lower_ascii(out[i]);
  // Without "//" after the scheme, only the scheme is lower-cased: "MAILTO:X" becomes "mailto:X".
  if (out.compare(colon + 1, 2, u"//") != 0) return out;
  const std::size_t host = colon + 3;
  std::size_t end = out.find_first_of(u"/?#", host);
  if (end == std::u16string::npos) end = out.size();
  for (std::size_t i = host; i < end; ++i) out[i] = lower_ascii(out[i]);
  if (end == out.size() || out[end] != u'/') out.insert(end, 1, u'/');
  return out;
}

}  // namespace qvext::quicklinks
