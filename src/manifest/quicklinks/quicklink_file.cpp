/*
 * Turns the lines of a quick-link file into a list of records. parse_quicklinks fills one record
 * at a time. Each section marker, and the end of input, hands that record to finish, which keeps
 * it only if worth_keeping finds something in it and then starts a fresh one. Kept records are
 * numbered last, so index follows their kept order.
 */
#include "manifest/quicklinks/quicklink_file.h"

#include <string>

#include "manifest/textfiles/text_lines.h"
#include "platform/utf.h"
#include "tracecore/guard.h"
#include "tracecore/trace.h"

namespace manifests::quicklinks {

bool quicklink_record_t::worth_keeping() const noexcept {
  return kind != 0 || !name.empty() || !url.empty() || !manifest.empty() || !dlgpath.empty() ||
         profile != 0 || qlwocred;
}

std::string application_part(std::string_view dlgpath) {
  std::string lower = platform::ascii_lower(dlgpath);
  constexpr std::string_view kBrowser = "iexplore.exe";
  std::size_t at = lower.find(kBrowser);
  // Matching runs on the lowered text, so case does not matter, and the result is lower case even
  // without the browser's name. For example, "C:\IE\IExplore.exe -k x" gives "c:\ie\iexplore.exe".
  if (at != std::string::npos) lower.resize(at + kBrowser.size());
  return lower;
}

quicklink_list_t parse_quicklinks(const std::vector<std::string>& lines, quicklink_environment_t& environment) {
  quicklink_list_t list;
  quicklink_record_t record;
  auto finish = [&] {
    if (record.worth_keeping()) list.records.push_back(std::move(record));
    record = quicklink_record_t{};
  };
  for (const std::string& line : lines) {
    // The marker only ends the record before it; lines ahead of the first marker form a record of
    // their own.
    if (platform::iequals_ascii(line, "[shortcutrecord]")) {
      finish();
      continue;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) {
      std::string text = "inv.line '" + line + "'";
      QV_TRACE_ERROR(text.c_str(), tracecore::status_failure);
      continue;
    }
    std::string key = platform::ascii_lower(std::string_view(line).substr(0, eq));
    std::string value = line.substr(eq + 1);
    if (key == "manifest") {
      record.manifest = std::move(value);
    } else if (key == "url") {
      record.url = std::move(value);
      // A later url or an existing dlgpath sets kind again, so the last of them decides; both
      // strings stay stored.
      record.kind = 1;
    } else if (key == "name") {
      record.name = std::move(value);
    } else if (key == "profile") {
      record.profile = manifests::textfiles::number_in_text(value);
    } else if (key == "zemurls") {
      list.zemurls = std::move(value);
    } else if (key == "dlgpath") {
      // A path written with a variable names the file the variable leads to.
      if (environment.exists(platform::utf8_to_utf16(environment.expand(application_part(value))))) {
        record.dlgpath = std::move(value);
        record.kind = 2;
      }
    } else if (key == "zemdlgpaths") {
      list.zemdlgpaths = std::move(value);
    } else if (key == "manifestid") {
      record.manifestid = std::move(value);
    } else if (key == "qlwocred") {
      record.qlwocred = manifests::textfiles::number_in_text(value) == 1;
    }
  }
  finish();
  for (std::size_t i = 0; i < list.records.size(); ++i) list.records[i].index = static_cast<std::int32_t>(i);
  return list;
}

}  // namespace manifests::quicklinks
