#include "manifest/locations/url_domain.h"

namespace manifest_locations {

std::u16string url_domain(std::u16string_view url) {
  std::size_t scheme = url.find(u"://");
  std::size_t host_start = scheme == std::u16string_view::npos ? 0 : scheme + 3;
  std::size_t host_end = url.find(u'/', host_start);
  if (host_end == std::u16string_view::npos) host_end = url.size();
  std::u16string_view host = url.substr(host_start, host_end - host_start);

  std::size_t start = 0;
  std::size_t last_dot = host.rfind(u'.');
  if (last_dot != std::u16string_view::npos && last_dot > 0) {
    std::size_t second_dot = host.rfind(u'.', last_dot - 1);
    if (second_dot != std::u16string_view::npos) start = second_dot + 1;
  }
  return std::u16string(host.substr(start));
}

}  // namespace manifest_locations
