// The address rules of quick links and profile links.
//
// A quick-link address carries the number of a quick-link record after "#id="; the site
// address built from the record carries the profile to fill in as the query parameter
// "qvprofileid=", which is stripped again when the browser loads it:
//
//   quicklink_number(u"chrome://qv/ql#id=3")                      3
//   profile_link_address(u"https://bank.test/login", 12)          https://bank.test/login?qvprofileid=12
//   profile_link_address(u"https://bank.test/login?x=1", 12)      https://bank.test/login?x=1&qvprofileid=12
//   strip_profile_link(u"https://bank.test/login?qvprofileid=12") https://bank.test/login, ID text "12"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvext::quicklinks {

inline constexpr std::u16string_view kQuickLinkMarker = u"#id=";
inline constexpr std::u16string_view kProfileParameter = u"qvprofileid=";
// "No quick-link number", and the profile ID of a profile link whose ID text is empty.
inline constexpr std::int32_t kNoNumber = -1;

// The decimal number at the start of `text`: an optional sign, then at least one digit; reading
// stops at the first character that is not a digit. None when the text does not start with a
// number, or when the number does not fit 32 bits (a clamped value would name another record).
std::optional<std::int32_t> leading_decimal(std::u16string_view text) noexcept;

// The number after the first "#id=" of `address`; kNoNumber without one or when what follows
// does not start with a number.
std::int32_t quicklink_number(std::u16string_view address) noexcept;

// The record's site address with the profile parameter appended: after "&" when the address
// holds a "?" (or, without one, a "#"), after "?" otherwise.
std::u16string profile_link_address(std::u16string_view site, std::int32_t profile);

// The decimal text a profile ID is written with in a profile link.
std::u16string profile_id_text(std::int32_t profile);

struct stripped_link_t {
  bool found = false;       // the address held "qvprofileid="
  std::u16string address;   // the address without the parameter (the input when not found)
  std::u16string id_text;   // the parameter's value as it stood in the address
  std::int32_t profile = kNoNumber;  // id_text read as a decimal number; kNoNumber when empty
};

// Removes the first "qvprofileid=" parameter. When another parameter follows it ("&"), the
// parameter and that "&" go and the separator before it stays; when it is the last one, the
// separator before it goes too.
stripped_link_t strip_profile_link(std::u16string_view address);

// What two addresses are compared by when a profile link comes back from the browser: the
// browser writes the scheme and host in lower case and gives an address without a path the
// path "/", so those differences do not count. Everything else must be equal.
std::u16string comparable_address(std::u16string_view address);

}  // namespace qvext::quicklinks
