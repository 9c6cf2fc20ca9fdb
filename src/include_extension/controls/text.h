// Small text helpers shared by the page-control sources.
#pragma once

#include <string>
#include <string_view>

#include "platform/utf.h"
#include "xpcom/ns_string.h"

namespace qvext::controls::text {

constexpr char16_t fold(char16_t c) noexcept { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

// Case-insensitive equality (ASCII letters); an empty text never equals anything.
inline bool iequals(std::u16string_view a, std::u16string_view b) noexcept {
  if (a.empty() || b.empty() || a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

inline std::string utf8(std::u16string_view s) { return platform::utf16_to_utf8(s); }

// A container that refers to text without copying it (the text must outlive it).
inline xpcom::ns_string_t borrow(std::u16string_view text) noexcept {
  return xpcom::ns_string_t(xpcom::ns_string_t::borrow_t{}, text);
}

}  // namespace qvext::controls::text
