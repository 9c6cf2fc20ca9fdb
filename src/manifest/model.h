// The in-memory manifest: the definition of one logon screen (and optionally its
// password-change screen), as read from XML, built from a page, or written back.
//
// All text members hold UTF-8. Numbers are 32-bit signed. Defaults below are those of a
// freshly constructed record; the reader establishes further invariants after a load.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace manifests {

// Role of a form within its manifest.
struct fcontext {
  std::int32_t type = 1;     // 0 unknown, 1 logon screen, 2 password-change screen
  std::int32_t name = -1;    // the form's number: 0 logon, 1 password change
  std::int32_t parent = -1;  // number of the form this one belongs to
  friend bool operator==(const fcontext&, const fcontext&) = default;
};

// How the screen is recognised.
struct detection {
  std::int32_t captionkind = 0;  // 0 plain, 1 "*text", 2 "text*", 3 "*text*"
  std::string caption;           // the wildcard form, stars included
  std::string variablecaption;   // for wildcard captions: the text without the stars
  std::string web_ourl;
  std::string web_murl;
  std::string web_qurl;
  bool web_checkurl = false;
  bool ourl_from_murl = false;  // web_ourl was copied from web_murl at load; not written back
  std::string dlg_tab;
  std::string dlg_class;
  std::string emu_pattern;
  std::string names;
  bool monitor = false;
  std::string processname;
  std::string commandline;
};

// Fill-in options of a form.
struct options {
  std::string choosename;
  std::string sidekick;
  std::string ownernote;
  std::string quicklink;
  bool qlwocred = false;
  bool autoprompt = false;
  bool lockfields = false;
  std::int32_t balooncount = 3;
  std::int32_t submittype = 0;  // 0 not set, 1 "dosubmit", 2 "nosubmit"
  std::string iconkey;
  std::string iconlocation;
  std::int32_t usequicklink = 0;  // 0 not set, 1 use, 2 do not use
  bool recheckwindowafterfillin = false;
  // Attributes without a member: "name=value" lines joined by one line feed, in file order.
  std::string extra;
  friend bool operator==(const options&, const options&) = default;
};

// Where a field's value comes from.
struct fieldvalue {
  std::int32_t valuekind = 0;  // 0 fixed value, 1 credentials, 2 ask always, 3 one-time value
  bool askalways = false;
  bool onetvalue = false;
  std::string choosevalue;
  std::string value;
  friend bool operator==(const fieldvalue&, const fieldvalue&) = default;
};

// Field types as numbered in manifests.
enum field_type : std::int32_t {
  ft_none = 0, ft_edit = 1, ft_button = 2, ft_list = 3, ft_combo = 4, ft_check = 5,
  ft_radio = 6, ft_text = 7,
};

// One control of a form.
struct field {
  std::int32_t type = 0;
  std::string displayname;
  std::string path;  // the control's key on the page
  std::string dbname;
  std::string policy;
  fieldvalue value;
  std::int32_t rfield = 0;        // link direction: 0 none, 1 "in", 2 "out"
  std::int32_t rfieldform = -1;   // number of the form holding the linked field; -2 never linked
  std::int32_t refid = -1;        // fieldid of the linked field
  std::int32_t rfieldindex = -1;  // position of the linked field in its form
  bool useit = false;
  bool password = false;
  bool submit = false;
  std::int32_t formindex = -1;  // number of the owning form
  std::int32_t fieldid = -1;
  std::int32_t accid = -1;
  std::int32_t refcount = 0;  // how many fields link to this one
};

// One screen.
struct form {
  ::manifests::fcontext fcontext;
  ::manifests::detection detection;
  ::manifests::options options;
  std::vector<field> fields;
};

// Flag words of the process / class / caption tree.
enum process_flag : std::uint32_t {
  pf_skip = 0x1, pf_nocom = 0x2, pf_noacc = 0x4, pf_first = 0x8, pf_dialog = 0x20,
  pf_edit = 0x40, pf_protected = 0x80, pf_button = 0x100, pf_nochildren = 0x200,
  pf_runtimer = 0x400, pf_iesframe = 0x800, pf_forceload = 0x1000,
};

// A window class of an application screen, with its captions and their flags.
struct class_ {
  std::uint32_t flags = 0;
  std::map<std::u16string, std::uint32_t> captions;
  friend bool operator==(const class_&, const class_&) = default;
};

struct process {
  std::uint32_t flags = 0;
  std::map<std::u16string, class_> classes;
  friend bool operator==(const process&, const process&) = default;
};

struct manifest {
  // The descriptor group, in its fixed order.
  std::string id;
  std::string created;
  std::string modified;
  std::string integrity;
  std::string source;
  std::string size;
  std::string storage_id;
  std::string version;

  std::vector<form> forms;
  std::map<std::u16string, process> processes;
  bool alien = false;
  std::string filename;  // the name loaded under, without "alien|"
  std::int32_t currentform = -1;
  std::int32_t origin = 1;  // 1 built in memory, 0 loaded
  std::int32_t refstatus = 0;  // 2 when a field link could not be resolved at load
};

// The prefix that marks a manifest from a foreign source.
inline constexpr char kAlienPrefix[] = "alien|";

// The first form whose number is `number`; none for -1 or a number no form has.
form* find_form(manifest& m, std::int32_t number) noexcept;
const form* find_form(const manifest& m, std::int32_t number) noexcept;

// The field at a 0-based position, or none.
field* field_at(form& f, std::int64_t index) noexcept;
const field* field_at(const form& f, std::int64_t index) noexcept;

// `filename`, preceded by "alien|" for an alien manifest.
std::string full_name(const manifest& m);

// Equality as used to recognise the same manifest and form again (texts byte by byte).
bool equal_descriptor(const manifest& a, const manifest& b) noexcept;
bool equal_detection(const detection& a, const detection& b) noexcept;  // ourl_from_murl ignored
bool equal_field(const field& a, const field& b) noexcept;  // link ignored when a's rfieldform is -2
bool equal_form(const form& a, const form& b) noexcept;
bool equal_manifest(const manifest& a, const manifest& b) noexcept;  // descriptor and forms

// Emptiness tests: what the writer leaves out.
bool descriptor_empty(const manifest& m) noexcept;
bool is_empty(const detection& d) noexcept;  // a detection with web_checkurl false never is
bool is_empty(const options& o) noexcept;
bool is_default(const fieldvalue& v) noexcept;  // a value with onetvalue false never is
bool is_empty(const field& f) noexcept;
bool fields_empty(const form& f) noexcept;
bool is_empty(const form& f) noexcept;
bool is_empty(const manifest& m) noexcept;

}  // namespace manifests
