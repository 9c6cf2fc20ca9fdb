/*
 * Decides which quick links are shown. settle_visible shortens each record's manifest path and
 * keeps, for each shown path, the key and template status of its first record. Every non-template
 * record is visible. A template record with a non-empty key is hidden when either list-wide text
 * lists that key, or when some non-template entry has the same key ignoring case.
 */
#include "manifest/quicklinks/quicklink_visibility.h"

#include <map>

#include "manifest/locations/template_roots.h"
#include "platform/utf.h"

namespace manifests::quicklinks {

namespace {

bool is_template(const std::u16string& shown) {
  return shown.size() >= manifests::locations::kTemplatesPrefix.size() &&
         platform::iequals_ascii(std::u16string_view(shown).substr(0, manifests::locations::kTemplatesPrefix.size()),
                                 manifests::locations::kTemplatesPrefix);
}

// The loop runs while start <= size, so an empty string or a trailing comma still yields an empty
// item, and empty items never match. For example, items "a/, B/ ," with key "b/" match on the
// second item.
bool listed_in(std::string_view items, std::string_view key) {
  constexpr std::string_view kBlanks = " \t";
  std::size_t start = 0;
  while (start <= items.size()) {
    std::size_t end = items.find(',', start);
    if (end == std::string_view::npos) end = items.size();
    std::string_view item = items.substr(start, end - start);
    std::size_t first = item.find_first_not_of(kBlanks);
    item = first == std::string_view::npos ? std::string_view() : item.substr(first, item.find_last_not_of(kBlanks) - first + 1);
    if (!item.empty() && platform::iequals_ascii(item, key)) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string record_key(const quicklink_record_t& record, const std::function<std::string(std::string_view)>* expand) {
  if (record.kind == 2) return expand && *expand ? (*expand)(record.dlgpath) : record.dlgpath;
  return record.url.substr(0, record.url.find('?'));
}

void settle_visible(quicklink_list_t& list, const visibility_services_t& services) {
  list.visible.clear();
  if (list.records.empty()) {
    list.zemurls.clear();
    list.zemdlgpaths.clear();
    return;
  }
  struct shown_t {
    std::string key;
    bool is_template;
  };
  std::vector<std::u16string> shown(list.records.size());
  std::map<std::u16string, shown_t> by_manifest;  // the first record of each shown manifest
  for (std::size_t i = 0; i < list.records.size(); ++i) {
    shown[i] = services.shorten(platform::utf8_to_utf16(list.records[i].manifest));
    by_manifest.try_emplace(shown[i], shown_t{record_key(list.records[i]), is_template(shown[i])});
  }
  for (std::size_t i = 0; i < list.records.size(); ++i) {
    if (!is_template(shown[i])) {
      list.visible.push_back(i);
      continue;
    }
    std::string key = record_key(list.records[i], &services.expand);
    // An empty key names no target, so it hides nothing.
    bool hidden = !key.empty() && (listed_in(list.zemurls, key) || listed_in(list.zemdlgpaths, key));
    // Keys stored in by_manifest were built without expansion. A template record's own entry is a
    // template, so it never hides itself.
    for (const auto& [manifest, other] : by_manifest) {
      if (hidden || key.empty()) break;
      hidden = !other.is_template && platform::iequals_ascii(other.key, key);
    }
    if (!hidden) list.visible.push_back(i);
  }
}

}  // namespace manifests::quicklinks
