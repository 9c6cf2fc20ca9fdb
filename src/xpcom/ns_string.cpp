/*
 * Ties a nsStringContainer to the object's lifetime: each constructor initialises it and the
 * destructor finishes it. Allocation failures are turned into std::bad_alloc, and UTF-8
 * conversions go to the platform helpers.
 */
#include "xpcom/ns_string.h"

#include <new>

#include "platform/utf.h"

namespace xpcom {

ns_string_t::ns_string_t() noexcept { NS_StringContainerInit(c_); }

ns_string_t::ns_string_t(std::u16string_view text) {
  // SUBSTRING is passed because a view need not be terminated. The text is still copied into a
  // terminated buffer.
  if (NS_StringContainerInit2(c_, text.data(), std::uint32_t(text.size()), NS_STRING_CONTAINER_INIT_SUBSTRING) !=
      NS_OK) {
    NS_StringContainerInit(c_);
    throw std::bad_alloc();
  }
}

ns_string_t::ns_string_t(borrow_t, std::u16string_view text) noexcept {
  // The result is not checked, because DEPEND always succeeds: with non-null data it returns
  // NS_OK, and an empty view with null data also gives NS_OK.
  NS_StringContainerInit2(c_, text.data(), std::uint32_t(text.size()),
                          NS_STRING_CONTAINER_INIT_DEPEND | NS_STRING_CONTAINER_INIT_SUBSTRING);
}

ns_string_t::~ns_string_t() { NS_StringContainerFinish(c_); }

ns_string_t ns_string_t::from_utf8(std::string_view text) {
  return ns_string_t(platform::utf8_to_utf16(text));
}

std::string ns_string_t::utf8() const { return platform::utf16_to_utf8(view()); }

void ns_string_t::assign(std::u16string_view text) {
  // NS_StringSetData builds a fresh buffer, so text may view this string's own contents.
  if (NS_StringSetData(c_, text.data(), std::uint32_t(text.size())) != NS_OK) throw std::bad_alloc();
}

void ns_string_t::clear() { NS_StringSetData(c_, u"", 0); }

std::string utf8_of(const nsAString& s) { return platform::utf16_to_utf8(view_of(s)); }

}  // namespace xpcom
