// The domain of a page address: the key under which the lookup table lists the manifests of a
// site, and by which quick links compare addresses.
#pragma once

#include <string>
#include <string_view>

namespace manifests::locations {

// The host of the address as a URL parser reads it (manifest/sites/address.h: no user
// information, nothing from the path, query or fragment), with its port. A host of three or
// more dot-separated labels gives its last two; a host of one or two labels is its own domain.
// A port stays with the host ("login.example.com:443" gives "example.com:443"); nothing is
// lower-cased. An address whose scheme is not http or https has no host and no domain (empty),
// so that "about:blank#://bank.test/" is never looked up as bank.test's; a stored address
// written without a scheme is read from its start.
std::u16string url_domain(std::u16string_view url);

}  // namespace manifests::locations
