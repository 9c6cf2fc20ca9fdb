/*
 * Reduces an address's host, as parse_address reads it, to its last two dot-separated labels and
 * appends any port.
 */
#include "manifest/locations/url_domain.h"

#include "manifest/sites/address.h"
#include "platform/utf.h"

namespace manifests::locations {

std::u16string url_domain(std::u16string_view url) {
  const std::string text = platform::utf16_to_utf8(url);
  const manifests::sites::address_t address = manifests::sites::parse_address(text);
  std::string_view host = address.host;
  if (host.empty()) return {};

  std::size_t start = 0;
  std::size_t last_dot = host.rfind('.');
  // last_dot > 0 keeps last_dot - 1 valid: "a.b.c" has dots at 1 and 3, so start is 2 and the
  // domain is "b.c".
  if (last_dot != std::string_view::npos && last_dot > 0) {
    std::size_t second_dot = host.rfind('.', last_dot - 1);
    if (second_dot != std::string_view::npos) start = second_dot + 1;
  }
  std::string domain(host.substr(start));
  if (!address.port.empty()) domain.append(":").append(address.port);
  return platform::utf8_to_utf16(domain);
}

}  // namespace manifests::locations
