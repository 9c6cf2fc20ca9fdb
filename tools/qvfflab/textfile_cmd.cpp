// qvfflab quicklinks and promptlist: the two text files beside the manifests, read as the
// component reads them.
//
//   qvfflab quicklinks FILE [N]   the records, the list-wide texts and the visible list; with N,
//                                 what quick link number N resolves to
//   qvfflab promptlist FILE [URL] the don't-prompt list and the text the component would save;
//                                 with URL, the page's key and the answer of the query
// Template roots come from the environment (as for "qvfflab shorten").
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "agent/channel/agent_channel.h"
#include "agent/settings/settings.h"
#include "manifest/locations/template_roots.h"
#include "manifest/quicklinks/quicklink_store.h"
#include "manifest/textfiles/dont_prompt_store.h"
#include "manifest/textfiles/prompt_list.h"
#include "manifest/textfiles/text_saver.h"
#include "platform/utf.h"
#include "qvfflab/commands.h"
#include "qvfflab/lab_output.h"

namespace {

using nlohmann::ordered_json;

// The one setting a command needs: the file it was given.
class file_setting_t final : public agent_settings::settings_t {
 public:
  // Stands in for the settings store. Only the text setting called name answers, and it answers
  // with file. Every other query returns its fallback or nothing, and both setters return -1
  // without storing anything.
  file_setting_t(std::u16string name, std::u16string file) : name_(std::move(name)), file_(std::move(file)) {}
  std::u16string query_text(std::u16string_view name, std::u16string_view fallback) override {
    return name == name_ ? file_ : std::u16string(fallback);
  }
  bool query_flag(std::u16string_view, bool fallback) override { return fallback; }
  std::optional<std::int32_t> query_int(std::u16string_view) override { return std::nullopt; }
  std::int32_t set_text(std::u16string_view, std::u16string_view) override { return -1; }
  std::int32_t set_int(std::u16string_view, std::int32_t) override { return -1; }

 private:
  std::u16string name_;
  std::u16string file_;
};


// Prints the "cannot read" message when the argument does not name a regular file. The error_code
// form keeps a bad path from throwing.
bool readable_file(const char* arg) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(qvfflab::path_arg(arg), ec)) return true;
  std::fprintf(stderr, "qvfflab: cannot read %s\n", arg);
  return false;
}

ordered_json to_json(const manifests::quicklinks::quicklink_record_t& r) {
  // ordered_json keeps the keys in the order they are written here.
  return {{"index", r.index},       {"kind", r.kind},         {"name", r.name},
          {"url", r.url},           {"dlgpath", r.dlgpath},   {"manifest", r.manifest},
          {"manifestid", r.manifestid}, {"profile", r.profile}, {"qlwocred", r.qlwocred}};
}

ordered_json to_json(const std::map<std::string, manifests::textfiles::prompt_entry_t>& map) {
  ordered_json j = ordered_json::object();
  // One member per key, each holding the entry's visible flag and count.
  for (const auto& [key, e] : map) j[key] = {{"visible", e.visible}, {"count", e.count}};
  return j;
}

}  // namespace

namespace qvfflab {

int run_quicklinks(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: qvfflab quicklinks FILE [N]\n");
    return 2;
  }
  // N must be a whole number with nothing after it. "12x" and an empty argument are refused with
  // usage status 2.
  std::int32_t number = 0;
  if (argc == 3) {
    const char* end = argv[2] + std::strlen(argv[2]);
    auto [at, error] = std::from_chars(argv[2], end, number);
    if (error != std::errc() || at != end) {
      std::fprintf(stderr, "qvfflab: quick-link number '%s' is not a number\n", argv[2]);
      return 2;
    }
  }
  if (!readable_file(argv[1])) return 1;
  file_setting_t settings(u"quicklink_filename", platform::utf8_to_utf16(argv[1]));
  manifests::locations::environment_location_source_t source;
  manifests::locations::template_locations_t locations(source);
  manifests::quicklinks::system_quicklink_environment_t environment;
  // The store reads the file named by the quicklink_filename setting, with template roots taken
  // from the environment.
  manifests::quicklinks::quicklink_store_t store(settings, locations, environment);

  ordered_json j;
  if (argc == 3) {
    manifests::quicklinks::quicklink_info_t info = store.get_quicklinkinfo(number);
    j["number"] = number;
    j["found"] = info.found;
    j["url"] = info.url;
    j["manifest"] = info.manifest;
    j["profile"] = info.profile;
    print_json(j);
    // Status 1 when number N resolves to nothing.
    return info.found ? 0 : 1;
  }
  manifests::quicklinks::quicklink_list_t list = store.load();
  ordered_json records = ordered_json::array();
  for (const auto& r : list.records) records.push_back(to_json(r));
  ordered_json visible = ordered_json::array();
  for (std::size_t i = 0; i < list.visible.size(); ++i)
    visible.push_back({{"number", i + 2}, {"index", list.visible[i]}});
  j["records"] = std::move(records);
  j["zemurls"] = list.zemurls;
  j["zemdlgpaths"] = list.zemdlgpaths;
  j["visible"] = std::move(visible);
  print_json(j);
  return 0;
}

int run_promptlist(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: qvfflab promptlist FILE [URL]\n");
    return 2;
  }
  if (!readable_file(argv[1])) return 1;
  file_setting_t settings(u"dontpromptlist_filename", platform::utf8_to_utf16(argv[1]));
  manifests::locations::environment_location_source_t source;
  manifests::locations::template_locations_t locations(source);
  agent_channel::no_agent_channel_t channel;  // the lab saves nothing: there is no Agent
  manifests::textfiles::text_saver_t saver(channel, 0, locations);
  // The store reads the file named by the dontpromptlist_filename setting.
  manifests::textfiles::dont_prompt_store_t store(settings, saver);

  ordered_json j;
  if (argc == 3) {
    std::u16string url = platform::utf8_to_utf16(argv[2]);
    j["url"] = argv[2];
    // With a URL, shows the key the list is looked up by and whether the page is on the
    // don't-prompt list.
    j["key"] = manifests::textfiles::prompt_key(url);
    j["dont_prompt"] = store.query(url);
  } else {
    manifests::textfiles::prompt_list_t list = store.snapshot();
    j["web"] = to_json(list.web);
    j["dialogs"] = to_json(list.dialogs);
    // The text write_prompt_list produces from the snapshot goes into the JSON as "written".
    j["written"] = manifests::textfiles::write_prompt_list(list);
  }
  print_json(j);
  return 0;
}

}  // namespace qvfflab
