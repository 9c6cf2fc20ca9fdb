#include "manifest/sites/address.h"

#include "platform/utf.h"

namespace manifests::sites {
namespace {

using platform::iequals_ascii;

bool is_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_scheme_char(char c) noexcept { return is_letter(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; }

bool all_digits(std::string_view text) noexcept {
  for (char c : text)
    if (!is_digit(c)) return false;
  return true;
}

// The length of the scheme token at the start of `text` (up to, not including, its ":"), or 0.
std::size_t scheme_length(std::string_view text) noexcept {
  if (text.empty() || !is_letter(text.front())) return 0;
  std::size_t i = 1;
  while (i < text.size() && is_scheme_char(text[i])) ++i;
  return i < text.size() && text[i] == ':' ? i : 0;
}

// "bank.test:443/login": a host and port that a stored address wrote without a scheme. A URL
// parser would take "bank.test" for a scheme, but no scheme is followed by a bare number.
bool is_host_and_port(std::string_view text, std::size_t colon) noexcept {
  std::size_t end = colon + 1;
  while (end < text.size() && is_digit(text[end])) ++end;
  return end > colon + 1 && (end == text.size() || text[end] == '/' || text[end] == '?' || text[end] == '#');
}

// Splits the authority into host and port, without its user information; leaves both empty
// when it is malformed.
void read_authority(std::string_view authority, address_t& out) noexcept {
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority, port;
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return;
    host = authority.substr(0, close + 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return;
      port = rest.substr(1);
    }
  } else if (std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (!all_digits(port)) return;
  out.host = host;
  out.port = port;
}

}  // namespace

address_t parse_address(std::string_view text) noexcept {
  address_t out;
  std::size_t start = 0;  // where the authority begins
  bool web = false;
  const std::size_t length = scheme_length(text);
  if (length != 0 && (is_web_scheme(text.substr(0, length)) || !is_host_and_port(text, length))) {
    out.scheme = text.substr(0, length);
    const std::string_view rest = text.substr(length + 1);
    if (rest.substr(0, 2) != "//") {
      out.path = rest.substr(0, rest.find_first_of("?#"));
      return out;
    }
    web = is_web_scheme(out.scheme);
    start = length + 3;
  }
  const std::string_view rest = text.substr(start);
  out.host_and_path = rest.substr(0, rest.find_first_of("?#"));
  // A URL parser reads "\" as "/" in an http or https address.
  const std::size_t authority_end = out.host_and_path.find_first_of(web ? "/\\" : "/");
  if (authority_end != std::string_view::npos) out.path = out.host_and_path.substr(authority_end);
  address_t authority;
  read_authority(out.host_and_path.substr(0, authority_end), authority);
  // Only the web's schemes name a host; a text without a scheme is a stored address read as one.
  if (web || out.scheme.empty()) {
    out.host = authority.host;
    out.port = authority.port;
  }
  return out;
}

bool is_web_scheme(std::string_view scheme) noexcept {
  return iequals_ascii(scheme, "http") || iequals_ascii(scheme, "https");
}

bool names_site(const address_t& address) noexcept { return is_web_scheme(address.scheme) && !address.host.empty(); }

bool is_blank_or_srcdoc(std::string_view text) noexcept {
  const address_t a = parse_address(text);
  return iequals_ascii(a.scheme, "about") && (iequals_ascii(a.path, "blank") || iequals_ascii(a.path, "srcdoc"));
}

}  // namespace manifests::sites
