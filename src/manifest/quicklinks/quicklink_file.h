// Quick links: saved shortcuts to a logon screen (a web address or an application to start,
// the manifest of its logon screen and the user's profile for it), kept by the Agent in a text
// file of records:
//
//   [shortcutrecord]                          ends a record and starts the next (any case)
//   name=Bank
//   url=https://bank.example/login?x=1        a web page
//   dlgpath=c:\apps\app.exe -q                an application, when it exists
//   manifest=C:\...\Templates\bank.xml
//   manifestid={...}
//   profile=12
//   qlwocred=1
//   zemurls=https://a/,https://b/             list-wide, not part of a record
//   zemdlgpaths=c:\apps\app.exe
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace manifests::quicklinks {

struct quicklink_record_t {
  std::int32_t kind = 0;    // 0 none, 1 web page, 2 application
  std::string url;
  std::string dlgpath;      // as written, arguments included
  std::string manifest;     // the manifest file's path
  std::string manifestid;
  std::int32_t profile = 0;
  std::int32_t index = -1;  // position in the file's kept records
  std::string name;
  bool qlwocred = false;    // a quick link without credentials

  // Whether the record holds anything worth keeping: a kind, a name, an address, a manifest,
  // an application, a profile or the no-credentials flag. An identifier alone is not enough.
  bool worth_keeping() const noexcept;
};

struct quicklink_list_t {
  std::vector<quicklink_record_t> records;  // kept records in file order, `index` set
  std::string zemurls;                      // comma-separated
  std::string zemdlgpaths;                  // comma-separated
  std::vector<std::size_t> visible;         // positions in `records`, in file order
};

// What the records need of the system: whether an application file exists, and environment
// variables expanded as Windows expands them.
class quicklink_environment_t {
 public:
  virtual ~quicklink_environment_t() = default;
  virtual bool exists(std::u16string_view path) = 0;
  // "%NAME%" becomes the variable's value; an unknown name and a lone "%" stay as written.
  virtual std::string expand(std::string_view text) = 0;
};

// The application part of a "dlgpath" value: the value in lower case, cut after the first
// "iexplore.exe" when it holds one (what follows is the browser's arguments).
std::string application_part(std::string_view dlgpath);

// Reads the records of a quick-link file's lines (the list-wide texts too) and numbers them;
// the visible list is left empty. A "dlgpath" takes effect when its application part, with
// environment variables expanded, exists. A line without "=" or starting with "=" is traced as the
// error "inv.line '%s'" and skipped; unknown keys are skipped.
quicklink_list_t parse_quicklinks(const std::vector<std::string>& lines, quicklink_environment_t& environment);

}  // namespace manifests::quicklinks
