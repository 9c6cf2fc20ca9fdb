// The domain of a page address: the key under which the lookup table lists the manifests of a
// site, and by which quick links compare addresses.
#pragma once

#include <string>
#include <string_view>

namespace manifest_locations {

// The host runs from after the first "://" (from the start when there is none) to the first
// "/" after it (or the end). A host of three or more dot-separated labels gives its last two;
// a host of one or two labels is its own domain. A port stays with the host
// ("login.example.com:443" gives "example.com:443"); nothing is lower-cased.
std::u16string url_domain(std::u16string_view url);

}  // namespace manifest_locations
