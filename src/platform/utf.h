// Text conversions between the wide strings of the DOM, windows and paths (UTF-16) and the
// narrow UTF-8 strings of manifests, keys and message bodies. All conversions live here.
// Invalid input never throws: unpaired surrogates and bad UTF-8 become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::u16string utf8_to_utf16(std::string_view s);
std::string utf16_to_utf8(std::u16string_view s);
// Appends the UTF-8 form of s to out (no temporary string).
void append_utf8(std::string& out, std::u16string_view s);

// wchar_t is UTF-16 on Windows and UTF-32 elsewhere; these follow the platform.
std::wstring utf8_to_wide(std::string_view s);
std::string wide_to_utf8(std::wstring_view s);
std::wstring utf16_to_wide(std::u16string_view s);
std::u16string wide_to_utf16(std::wstring_view s);

// ASCII-only case folding (manifest names, class names, hosts).
std::string ascii_lower(std::string_view s);
std::u16string ascii_lower(std::u16string_view s);
bool iequals_ascii(std::string_view a, std::string_view b) noexcept;
bool iequals_ascii(std::u16string_view a, std::u16string_view b) noexcept;

}  // namespace platform
