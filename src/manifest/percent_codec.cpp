#include "manifest/percent_codec.h"

namespace manifests {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// A digit counts its value; any other character its lower-case code minus 87, so that a to f
// count 10 to 15. Only the low four bits are kept.
unsigned nibble(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  unsigned lower = (c >= 'A' && c <= 'Z') ? c + 32u : c;
  return (lower - 87u) & 0xFu;
}

void append_escape(std::string& out, unsigned char byte) {
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0xF]);
}

}  // namespace

std::string percent_decode(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    if (c != '%') {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (i + 2 >= value.size()) break;
    unsigned char h = static_cast<unsigned char>(value[i + 1]);
    unsigned char l = static_cast<unsigned char>(value[i + 2]);
    if (h >= 0x80 || l >= 0x80) {
      // Decoding would split a multi-byte character and leave invalid UTF-8 behind.
      out.push_back('%');
      continue;
    }
    unsigned char byte = static_cast<unsigned char>((nibble(h) << 4) | nibble(l));
    if (byte < 0x20 || byte == '%')
      out.push_back(static_cast<char>(byte));
    else
      append_escape(out, byte);
    i += 2;
  }
  return out;
}

std::string percent_encode(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == '%')
      append_escape(out, c);
    else
      out.push_back(ch);
  }
  return out;
}

}  // namespace manifests
