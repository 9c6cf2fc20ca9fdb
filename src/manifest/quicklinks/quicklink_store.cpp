/*
 * Reads quick links from the file the settings name and answers lookups by visible number. The
 * system environment checks regular files and expands "%NAME%" from the process environment. load
 * passes the lines and that environment to parse_quicklinks, then calls settle_visible with
 * template shortening and the same expansion. Each lookup reloads the file.
 */
#include "manifest/quicklinks/quicklink_store.h"

#include <filesystem>
#include <system_error>

#include "manifest/quicklinks/quicklink_visibility.h"
#include "manifest/textfiles/text_lines.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "tracecore/trace.h"

namespace manifests::quicklinks {

namespace {

std::filesystem::path path_of(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

bool system_quicklink_environment_t::exists(std::u16string_view path) {
  if (path.empty()) return false;
  std::error_code ec;
  // With the error_code overload, a missing or unreadable path, or a directory, gives false
  // instead of throwing.
  return std::filesystem::is_regular_file(path_of(platform::utf16_to_utf8(path)), ec);
}

// Traced on "a%b%c%D%e" with only D set to "v": "%b" and "%c" are copied as they stand, each
// second "%" is scanned again, and the result is "a%b%cve".
std::string system_quicklink_environment_t::expand(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t open = text.find('%', at);
    std::size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
    if (close == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, open - at));
    std::string_view name = text.substr(open + 1, close - open - 1);
    auto value = name.empty() ? std::nullopt : platform::get_env(std::string(name));
    if (value) {
      out.append(*value);
      at = close + 1;
    } else {
      // Not a variable: the first "%" stays, and the second may open one.
      out.append(text.substr(open, close - open));
      at = close;
    }
  }
  return out;
}

quicklink_list_t quicklink_store_t::load() {
  std::u16string name = settings_.query_text(u"quicklink_filename", u"");
  quicklink_list_t list;
  if (!name.empty()) {
    std::filesystem::path path = path_of(platform::utf16_to_utf8(name));
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) list = parse_quicklinks(manifests::textfiles::read_text_lines(path), environment_);
  }
  visibility_services_t services{
      [this](std::u16string_view p) { return locations_.shorten(p); },
      [this](std::string_view t) { return environment_.expand(t); }};
  settle_visible(list, services);
  return list;
}

quicklink_info_t quicklink_store_t::get_quicklinkinfo(std::int32_t number) noexcept {
  QV_SCOPE("get_quicklinkinfo");
  try {
    quicklink_list_t list = load();
    // Computed in 64 bits, so subtracting from the smallest int32 cannot overflow. Number 2 gives
    // position 0, and number 1 gives -1, which is rejected.
    std::int64_t position = std::int64_t(number) - 2;
    if (position < 0 || position >= static_cast<std::int64_t>(list.visible.size())) {
      QV_TRACE("bad quicklink id = %d", static_cast<int>(number));
      return {};
    }
    const quicklink_record_t& r = list.records[list.visible[static_cast<std::size_t>(position)]];
    return {true, r.url, r.manifest, r.profile};
  } catch (...) {
    QV_TRACE("bad quicklink id = %d", static_cast<int>(number));
    return {};
  }
}

}  // namespace manifests::quicklinks
