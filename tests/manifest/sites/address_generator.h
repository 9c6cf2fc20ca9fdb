// Generated addresses for property tests: a scheme, user information, a host, a port, a path, a
// query and a fragment, where every part but the scheme and host freely names other hosts and
// carries the characters that delimit parts elsewhere ("://", "@", ":", "\"). What a parser
// must find in each is known: the generated scheme, and the generated host and port when the
// scheme is http or https (none otherwise).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace testing_addresses {

struct generated_address_t {
  std::string text;
  std::string scheme;
  std::string host;  // empty unless the scheme is http or https
  std::string port;  // likewise
  // The same scheme, path, query and fragment without "//" and an authority.
  std::string without_authority;
};

class address_generator_t {
 public:
  explicit address_generator_t(std::uint32_t seed) : random_(seed) {}

  generated_address_t next() {
    generated_address_t g;
    g.scheme = pick({"http", "https", "HTTPS", "Http", "about", "data", "javascript", "blob", "ftp", "file",
                     "x-y.z+1"});
    const bool web = g.scheme == "http" || g.scheme == "https" || g.scheme == "HTTPS" || g.scheme == "Http";
    // User information holds no "/", "\", "?", "#" nor an "@" but the one that ends it.
    std::string user;
    if (below(3) == 0) {
      for (char c : text("abcxyz019.-_~!$&'()*+,;=:%", 12))
        if (c != '@' && c != '/' && c != '\\') user += c;
      user += '@';
    }
    const std::string host = make_host();
    const std::string port = below(3) == 0 ? std::to_string(below(65536)) : "";
    std::string path = below(4) == 0 ? "" : "/" + text("abcxyz019.-_~!$&'()*+,;=:@/%\\", 20);
    for (char& c : path)
      if (c == '?' || c == '#') c = '/';
    std::string query = below(2) == 0 ? "" : "?" + text("abcxyz019.-_~!$&'()*+,;=:@/?%\\", 20);
    for (char& c : query)
      if (c == '#') c = '?';
    const std::string fragment = below(2) == 0 ? "" : "#" + text("abcxyz019.-_~!$&'()*+,;=:@/?#%\\", 20);
    g.text = g.scheme + "://" + user + host + (port.empty() ? "" : ":" + port) + path + query + fragment;
    g.without_authority = g.scheme + ":x" + path + query + fragment;
    if (web) {
      g.host = host;
      g.port = port;
    }
    return g;
  }

 private:
  std::string pick(std::initializer_list<const char*> choices) {
    auto it = choices.begin();
    std::advance(it, below(choices.size()));
    return *it;
  }
  // Up to `longest` characters of `alphabet`, with pieces that look like other sites.
  std::string text(std::string_view alphabet, std::size_t longest) {
    std::string out;
    for (std::size_t i = 0, n = below(longest + 1); i < n; ++i) {
      if (below(6) == 0)
        out += pick({"://bank.test", "@bank.test", "bank.test:443", "//evil.test/", ".co.uk", "@"});
      else
        out += alphabet[below(alphabet.size())];
    }
    return out;
  }
  // One to four labels of letters, digits and hyphens, each starting with a letter.
  std::string make_host() {
    static constexpr std::string_view kLabelChars = "abcdefghijklmnopqrstuvwxyz0123456789-";
    std::string out;
    for (std::size_t i = 0, labels = 1 + below(4); i < labels; ++i) {
      if (i) out += '.';
      out += char('a' + below(26));
      for (std::size_t j = below(8); j > 0; --j) out += kLabelChars[below(kLabelChars.size())];
    }
    return out;
  }
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

  std::mt19937 random_;
};

}  // namespace testing_addresses
