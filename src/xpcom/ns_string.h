// An owned string container for our own code: initialised on construction, finished on
// destruction, readable as a std::u16string_view and passable wherever a method takes
// nsAString&. Conversions to and from UTF-8 go through the platform's UTF helpers.
#pragma once

#include <string>
#include <string_view>

#include "xpcom/nsStringAPI.h"

namespace xpcom {

class ns_string_t {
 public:
  ns_string_t() noexcept;
  // A copy of text.
  explicit ns_string_t(std::u16string_view text);
  // Refers to text without copying; text must outlive this object and is never changed.
  struct borrow_t {};
  ns_string_t(borrow_t, std::u16string_view text) noexcept;
  ~ns_string_t();
  ns_string_t(const ns_string_t&) = delete;
  ns_string_t& operator=(const ns_string_t&) = delete;

  static ns_string_t from_utf8(std::string_view text);

  operator nsAString&() noexcept { return c_; }
  operator const nsAString&() const noexcept { return c_; }
  nsAString& str() noexcept { return c_; }
  const nsAString& str() const noexcept { return c_; }

  std::u16string_view view() const noexcept { return {c_.Data(), c_.Length()}; }
  std::u16string u16() const { return std::u16string(view()); }
  std::string utf8() const;
  bool empty() const noexcept { return c_.Length() == 0; }

  void assign(std::u16string_view text);
  void clear();

 private:
  nsStringContainer c_;
};

// The text of any string as a view (valid while the string is unchanged).
inline std::u16string_view view_of(const nsAString& s) noexcept { return {s.Data(), s.Length()}; }
std::string utf8_of(const nsAString& s);

}  // namespace xpcom
