// The parts of an address that say whose it is: its scheme, its host and port, its path. A page
// chooses much of its own address (the path, the query, the fragment, a user name before an
// "@"), so nothing that names a site may be read from those parts: the scheme is the text a URL
// parser takes for one, the host is the authority after "//" without user information, and only
// http and https addresses have a host at all ("about:blank#://bank.test/login" names none).
//
//   address_t a = parse_address("https://ann@login.bank.test:8443/a?b#c");
//   // a.scheme "https", a.host "login.bank.test", a.port "8443", a.path "/a"
//
// Addresses stored in manifests may be written without a scheme ("www.bank.test/login",
// "bank.test:443/login", "*.bank.test"); such a text is read from its start as a host and path.
#pragma once

#include <string_view>

namespace manifests::sites {

struct address_t {
  // A letter, then letters, digits, "+", "-" or ".", up to the first ":"; empty when the text
  // starts with none (or with a host and port written without one).
  std::string_view scheme;
  // After "//" (from the start when there is no scheme) up to "?" or "#", user information
  // included; empty for an address without "//" after its scheme.
  std::string_view host_and_path;
  // The host name or bracketed IP address: no user information, no port. Empty when the
  // address names no host: its scheme is not http or https, it has no "//", or its authority
  // is malformed (a port that is not a number, an unclosed bracket).
  std::string_view host;
  std::string_view port;  // the digits after the host's ":", empty when none
  // From the end of the authority up to "?" or "#"; for an address without "//", everything
  // after the scheme's ":" up to "?" or "#".
  std::string_view path;
};

// The parts are views into `text`.
address_t parse_address(std::string_view text) noexcept;

// http or https in any letter case: the schemes whose addresses belong to a site.
bool is_web_scheme(std::string_view scheme) noexcept;

// An address of a site: http or https with a host.
bool names_site(const address_t& address) noexcept;

// "about:blank" or "about:srcdoc" (letter case, query and fragment aside): a document the
// page's own script built, which belongs to the site of the document that holds it.
bool is_blank_or_srcdoc(std::string_view text) noexcept;

}  // namespace manifests::sites
