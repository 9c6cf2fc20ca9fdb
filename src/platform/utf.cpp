/*
 * Converts between UTF-8, UTF-16 and the platform's wchar_t with one decoder and one encoder per
 * form: next_utf8 and next_utf16 read a code point and advance an index, and append_utf8 and
 * append_utf16 write one. Every converter is a decode-then-append loop, so an invalid sequence
 * becomes U+FFFD and the conversion goes on at the next unit. Two converters copy a leading ASCII
 * run before decoding. The ASCII helpers fold only A to Z and leave every other unit as it is.
 */
#include "platform/utf.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from UTF-8 at s[i], advancing i. Overlong forms, surrogates and
// values past U+10FFFF are rejected one byte at a time.
char32_t next_utf8(std::string_view s, std::size_t& i) {
  // The caller guarantees i < s.size().
  auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra;
  char32_t cp;
  char32_t min;
  // min is the smallest value that needs this many bytes, and anything below it is an overlong
  // form: C0 80 decodes to 0, which is below 0x80, and is refused.
  if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; min = 0x10000; }
  else return kReplacement;
  // i moves only on success, so after a failure it sits just after the lead byte and the next call
  // restarts at the byte that broke the sequence.
  std::size_t j = i;
  for (int k = 0; k < extra; ++k, ++j) {
    if (j >= s.size()) return kReplacement;
    auto b = static_cast<unsigned char>(s[j]);
    if ((b & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (b & 0x3F);
  }
  // ED A0 80 decodes to 0xD800, a surrogate, and is refused.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  i = j;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

template <class Str>
void append_utf16(Str& out, char32_t cp) {
  using C = typename Str::value_type;
  if (cp < 0x10000) {
    out += C(cp);
  } else {
    // U+1F600 less 0x10000 is 0xF600; the high unit is 0xD800 + 0x3D = 0xD83D and the low unit
    // 0xDC00 + 0x200 = 0xDE00.
    cp -= 0x10000;
    out += C(0xD800 + (cp >> 10));
    out += C(0xDC00 + (cp & 0x3FF));
  }
}

template <class View>
char32_t next_utf16(View s, std::size_t& i) {
  // The unit is read as an unsigned 16-bit value whatever the view's character type.
  char32_t u = static_cast<char16_t>(s[i++]);
  if (u >= 0xD800 && u <= 0xDBFF) {
    if (i < s.size()) {
      char32_t v = static_cast<char16_t>(s[i]);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        ++i;
        return 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
      }
    }
    // A high surrogate without a low one consumes only itself; the unit after it is decoded on its
    // own.
    return kReplacement;
  }
  if (u >= 0xDC00 && u <= 0xDFFF) return kReplacement;
  return u;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view s) {
  std::u16string out;
  // Most text is ASCII: its leading run is widened in one step, the rest decoded.
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  out.resize(i);
  for (std::size_t k = 0; k < i; ++k) out[k] = char16_t(static_cast<unsigned char>(s[k]));
  if (i == s.size()) return out;
  // Each UTF-8 byte yields at most one UTF-16 unit (four bytes give two), so this is enough.
  out.reserve(s.size());
  while (i < s.size()) append_utf16(out, next_utf8(s, i));
  return out;
}

void append_utf8(std::string& out, std::u16string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] < 0x80) ++i;
  const std::size_t start = out.size();
  out.resize(start + i);
  for (std::size_t k = 0; k < i; ++k) out[start + k] = char(s[k]);
  if (i == s.size()) return;
  // Each remaining UTF-16 unit gives at most three bytes; a surrogate pair, two units, gives four.
  out.reserve(out.size() + (s.size() - i) * 3);
  while (i < s.size()) append_utf8(out, next_utf16(s, i));
}

std::string utf16_to_utf8(std::u16string_view s) {
  std::string out;
  append_utf8(out, s);
  return out;
}

std::wstring utf8_to_wide(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = next_utf8(s, i);
    if constexpr (sizeof(wchar_t) == 2) append_utf16(out, cp);
    else out += wchar_t(cp);
  }
  return out;
}

std::string wide_to_utf8(std::wstring_view s) {
  std::string out;
  out.reserve(s.size());
  if constexpr (sizeof(wchar_t) == 2) {
    for (std::size_t i = 0; i < s.size();) append_utf8(out, next_utf16(s, i));
  } else {
    for (wchar_t c : s) {
      auto cp = static_cast<char32_t>(c);
      // With 32-bit wchar_t each unit is already a code point; values past U+10FFFF and surrogates
      // become U+FFFD.
      append_utf8(out, (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ? kReplacement : cp);
    }
  }
  return out;
}

std::wstring utf16_to_wide(std::u16string_view s) {
  if constexpr (sizeof(wchar_t) == 2) {
    // The same width is copied unit for unit, unpaired surrogates included.
    return std::wstring(s.begin(), s.end());
  } else {
    std::wstring out;
    out.reserve(s.size());
    // With 32-bit wchar_t, surrogate pairs are joined and unpaired ones become U+FFFD.
    for (std::size_t i = 0; i < s.size();) out += wchar_t(next_utf16(s, i));
    return out;
  }
}

std::u16string wide_to_utf16(std::wstring_view s) {
  if constexpr (sizeof(wchar_t) == 2) {
    return std::u16string(s.begin(), s.end());
  } else {
    std::u16string out;
    out.reserve(s.size());
    for (wchar_t c : s) {
      auto cp = static_cast<char32_t>(c);
      append_utf16(out, (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ? kReplacement : cp);
    }
    return out;
  }
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::u16string ascii_lower(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return out;
}

namespace {
template <class Char>
bool iequals_ascii_units(std::basic_string_view<Char> a, std::basic_string_view<Char> b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    Char x = a[i], y = b[i];
    // Only A to Z are folded; every other unit must match exactly.
    if (x >= Char('A') && x <= Char('Z')) x = Char(x - Char('A') + Char('a'));
    if (y >= Char('A') && y <= Char('Z')) y = Char(y - Char('A') + Char('a'));
    if (x != y) return false;
  }
  return true;
}
}  // namespace

bool iequals_ascii(std::string_view a, std::string_view b) noexcept { return iequals_ascii_units(a, b); }
bool iequals_ascii(std::u16string_view a, std::u16string_view b) noexcept { return iequals_ascii_units(a, b); }

}  // namespace platform
