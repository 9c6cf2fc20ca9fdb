/*
 * Parses "[m0]:" match patterns and handles the caret escapes of patterns and captions.
 * unescape_carets is one pass shared by both character widths, and a table tells it which escape
 * names exist. parse_match_pattern splits on colons, reads the two numbers with leading_number and
 * unescapes only the last piece, so a colon inside a pattern must arrive as "^2dot;".
 */
#include "manifest/match_pattern.h"

#include <vector>

namespace manifests {

namespace {

template <class Char>
struct caret_name {
  std::basic_string_view<Char> name;
  Char replacement;
};

// One pass over the text: a caret starts an escape that runs to the next ";".
template <class Char>
std::basic_string<Char> unescape_carets(std::basic_string_view<Char> text,
                                        const caret_name<Char>* names, std::size_t count) {
  std::basic_string<Char> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    Char c = text[i];
    // A caret that is the last character has no name after it and is copied as it is.
    if (c != Char('^') || i + 1 == text.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
    std::size_t semi = text.find(Char(';'), i + 1);
    bool closed = semi != std::basic_string_view<Char>::npos;
    std::size_t end = closed ? semi : text.size();
    auto name = text.substr(i + 1, end - i - 1);
    bool known = false;
    for (std::size_t k = 0; k < count; ++k) {
      if (names[k].name == name) {
        out.push_back(names[k].replacement);
        known = true;
        break;
      }
    }
    if (!known) {
      out.append(name);
      // An unknown name loses only its caret: "^xy;z" gives "xy;z".
      if (closed) out.push_back(Char(';'));
    }
    i = closed ? semi + 1 : text.size();
  }
  return out;
}

// Decimal number at the start (blanks skipped, stops at the first character that is not a
// digit); 0 when there is none. A sign is not a digit: "+3" and "-3" read as 0.
long leading_number(std::u16string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r' ||
                          s[i] == u'\v' || s[i] == u'\f'))
    ++i;
  long value = 0;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    value = value * 10 + (s[i] - u'0');
    // Stopping here also keeps value below 10000010, so a long run of digits cannot overflow long.
    if (value > 1000000) break;  // far outside every accepted range
  }
  return value;
}

}  // namespace

std::u16string unescape_pattern(std::u16string_view text) {
  static const caret_name<char16_t> kNames[] = {
      {u"up", u'^'}, {u"at", u'@'}, {u"dot", u'.'}, {u"2dot", u':'}};
  return unescape_carets<char16_t>(text, kNames, std::size(kNames));
}

std::string unescape_caption(std::string_view text) {
  static const caret_name<char> kNames[] = {{"up", '^'}, {"2dot", ':'}};
  return unescape_carets<char>(text, kNames, std::size(kNames));
}

std::string escape_caption(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ':')
      out += "^2dot;";
    else if (c == '^')
      out += "^up;";
    else
      out.push_back(c);
  }
  return out;
}

match_pattern parse_match_pattern(std::u16string_view text) {
  match_pattern p;
  if (text.empty()) return p;
  constexpr std::u16string_view kPrefix = u"[m0]:";
  // Five characters is exactly "[m0]:", so that text, like any text not starting with the prefix,
  // is compared literally in mode 1.
  if (text.size() < 6 || text.substr(0, kPrefix.size()) != kPrefix) {
    p.mode = 1;
    p.pattern.assign(text);
    return p;
  }
  std::vector<std::u16string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t colon = text.find(u':', start);
    if (colon == std::u16string_view::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
  // The four pieces are "[m0]", a, b and the pattern; a raw colon in the pattern makes five
  // pieces.
  if (pieces.size() != 4) {
    p.mode = 1;  // an empty pattern that matches nothing
    return p;
  }
  long a = leading_number(pieces[1]);
  long b = leading_number(pieces[2]);
  p.selector = (a >= 1 && a <= 3) ? int(a) : 0;
  p.options = (b >= 0 && b <= 3) ? int(b) : 0;
  p.pattern = unescape_pattern(pieces[3]);
  // Bit 1 is the value 2: "[m0]:2:3:..." gives mode 2. With options 2 and a selector of 0 or 1 the
  // pattern is compared literally (mode 1), and options 0 or 1 give mode 0 although the pattern is
  // kept.
  if (p.options & 2)
    p.mode = p.selector == 2 ? 2 : p.selector == 3 ? 3 : 1;
  else
    p.mode = 0;
  return p;
}

}  // namespace manifests
