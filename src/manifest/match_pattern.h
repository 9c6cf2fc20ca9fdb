// Match patterns: texts of the form "[m0]:a:b:pattern" that may stand in page URLs and window
// captions instead of a literal text. Shared by the manifest reader and page recognition.
//
//   auto p = manifests::parse_match_pattern(u"[m0]:2:3:^2dot;x");  // p.mode == 2, p.pattern == u":x"
#pragma once

#include <string>
#include <string_view>

namespace manifests {

struct match_pattern {
  // 0 no pattern (empty text, or a "[m0]:" text whose option bit 1 is clear);
  // 1 compare with the pattern text; 2 and 3 the wildcard modes selected by `selector`.
  int mode = 0;
  std::u16string pattern;  // caret escapes undone
  int selector = 0;        // a: 1 to 3, otherwise 0
  int options = 0;         // b: 0 to 3, otherwise 0; bit 1 turns the pattern on
};

match_pattern parse_match_pattern(std::u16string_view text);

// Undoes the caret escapes of a pattern: "^up;" "^", "^at;" "@", "^dot;" ".", "^2dot;" ":";
// any other "^name;" gives "name;"; a "^" at the end stays; "^name" running to the end gives
// the name (or its character, for the four names above).
std::u16string unescape_pattern(std::u16string_view text);

// The same for captions, which know only "^up;" and "^2dot;" (UTF-8).
std::string unescape_caption(std::string_view text);

// The inverse for captions: "^" becomes "^up;" and ":" becomes "^2dot;".
std::string escape_caption(std::string_view text);

}  // namespace manifests
