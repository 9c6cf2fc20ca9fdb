// The lines of the small text files that sit beside the manifests (the don't-prompt list, the
// quick links). A file is UTF-8, or UTF-16LE when it starts with the byte-order mark FF FE;
// lines end in CR, LF or both, and blank lines do not count.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace manifests::textfiles {

// The non-empty lines of `bytes` (a whole file), as UTF-8. UTF-16 text is converted: an odd
// last byte is ignored and an unpaired surrogate becomes U+FFFD. Never reads outside `bytes`.
std::vector<std::string> split_text_lines(std::string_view bytes);

// The non-empty lines of the file at `path`, read whole; none when the file cannot be opened or
// read to its end (a missing file included).
std::vector<std::string> read_text_lines(const std::filesystem::path& path);

// A decimal number as formatted stream input reads it: blanks and a sign first, reading stops
// at the first non-digit; an unreadable or out-of-range text counts as 0.
std::int32_t number_in_text(std::string_view text) noexcept;

}  // namespace manifests::textfiles
