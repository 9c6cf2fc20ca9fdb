// Fuzz target for the address parser. The input's first line is an address and the rest a
// text a page may put anywhere it chooses; whatever that text is, put into the fragment, the
// query, the path or the user information of the address, it must not change the scheme, host,
// port or registrable domain the address names. A host is only ever named by an http or https
// address (or a stored one without a scheme) and holds no delimiter of another part.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../common/resource_bound.h"
#include "manifest/sites/address.h"
#include "manifest/sites/public_suffix.h"

namespace {

void check_same_site(const manifests::sites::address_t& base, std::string_view changed_text) {
  const manifests::sites::address_t changed = manifests::sites::parse_address(changed_text);
  if (changed.scheme != base.scheme || changed.host != base.host || changed.port != base.port) std::abort();
  if (manifests::sites::registrable_domain(changed.host) != manifests::sites::registrable_domain(base.host)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view text = input.substr(0, newline);
  const std::string_view chosen = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  // The rule set is built on first use, once for the process: not part of any one input.
  static const bool warmed = !manifests::sites::registrable_domain("www.example.co.uk").empty();
  (void)warmed;
  manifests::sites::address_t a;
  {
    fuzzbound::heap_meter_t heap;
    a = manifests::sites::parse_address(text);
    const std::string domain = manifests::sites::registrable_domain(a.host);
    heap.check(size, 8, 64 * 1024);
  }
  if (!a.host.empty()) {
    if (!a.scheme.empty() && !manifests::sites::is_web_scheme(a.scheme)) std::abort();
    if (a.host.find_first_of("/?#@") != std::string_view::npos) std::abort();
    if (!a.scheme.empty() && a.host.find('\\') != std::string_view::npos) std::abort();
  }

  // The fragment and the query.
  for (char mark : {'#', '?'}) check_same_site(a, std::string(text) + mark + std::string(chosen));

  // The path and the user information of a web address with an authority.
  const bool authority = manifests::sites::is_web_scheme(a.scheme) && text.substr(a.scheme.size() + 1, 2) == "//";
  if (authority) {
    if (text.find_first_of("?#") == std::string_view::npos)
      check_same_site(a, std::string(text) + "/" + std::string(chosen));
    std::string user;
    for (char c : chosen)
      if (c != '/' && c != '\\' && c != '?' && c != '#' && c != '@') user += c;
    std::string with_user(text);
    with_user.insert(a.scheme.size() + 3, user + "@");
    check_same_site(a, with_user);
  }
  return 0;
}
