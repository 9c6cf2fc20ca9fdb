/*
 * Turns file bytes into non-empty UTF-8 lines: split_text_lines converts UTF-16LE text to UTF-8,
 * then split_into cuts at every CR or LF, and read_text_lines feeds it a whole file.
 */
#include "manifest/textfiles/text_lines.h"

#include <charconv>

#include "platform/utf.h"
#include "platform/whole_file.h"

namespace manifests::textfiles {

namespace {

// Each CR and each LF ends a segment, so CRLF leaves an empty segment that the length check drops:
// "a\r\nb" gives "a" and "b".
void split_into(std::string_view text, std::vector<std::string>& lines) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::vector<std::string> split_text_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    // The units after the two-byte mark, with an odd tail rounded away: 7 bytes give 2 units, read
    // from bytes 2 to 5.
    std::size_t units = bytes.size() / 2 - 1;
    std::u16string wide(units, u'\0');
    for (std::size_t i = 0; i < units; ++i) {
      auto lo = static_cast<unsigned char>(bytes[2 + 2 * i]);
      auto hi = static_cast<unsigned char>(bytes[3 + 2 * i]);
      wide[i] = static_cast<char16_t>(lo | hi << 8);
    }
    split_into(platform::utf16_to_utf8(wide), lines);
  } else {
    split_into(bytes, lines);
  }
  return lines;
}

std::vector<std::string> read_text_lines(const std::filesystem::path& path) {
  // Read, not mapped: a read error is no lines, where a mapped page would fault mid-split.
  platform::file_read_t file = platform::read_whole_file(path);
  if (file.status != platform::file_read_status_t::ok) return {};
  return split_text_lines(file.bytes);
}

std::int32_t number_in_text(std::string_view text) noexcept {
  std::size_t i = text.find_first_not_of(" \t\r\n\v\f");
  if (i == std::string_view::npos) return 0;
  text.remove_prefix(i);
  // from_chars accepts no leading '+', so it is stripped first: "  +7" reaches from_chars as "7".
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  return error == std::errc() ? value : 0;
}

}  // namespace manifests::textfiles
