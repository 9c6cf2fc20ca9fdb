/*
 * Builds a training manifest from a snapshot of a page's controls. make_training_manifest resets
 * the output and, for a non-empty snapshot, calls InitManifest. InitManifest appends one form and
 * fills in a missing id and times, keeps only the controls filtercontrols selects, and turns each
 * one into a field. It then numbers the fields, gives each a database GUID, and marks the
 * user-name, password and submit fields that choose_roles picks. Clock and GUID generator come
 * through creation_inputs_t, which use_system_services wires to the platform; GUIDs travel as
 * sixteen bytes with Data1 to Data3 little-endian, and format_guid and parse_guid convert them to
 * and from braced text.
 */
#include "include_extension/training/manifest_creation.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "include_extension/controls/ControlKind.h"
#include "include_extension/dom/status_check.h"
#include "manifest/normalize.h"
#include "platform/bytes.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "tracecore/trace.h"

QV_TRACE_SOURCE("include_extension/training/manifest_creation.cpp");

namespace qvext::training {

namespace {

using controls::control_record_t;

// Controls whose key starts with this bypass the group filter and are appended after it; they
// count as fillable and are skipped when roles are chosen.
constexpr std::string_view kOmPrefix = "[om]";

// The no-break space U+00A0 counts as blank besides the ASCII white space.
bool is_caption_blank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\v' || c == u'\r' || c == u'\n' || c == u'\u00A0';
}

std::u16string_view trim(std::u16string_view text) {
  while (!text.empty() && is_caption_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_caption_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool starts_with_om(std::string_view path) { return path.starts_with(kOmPrefix); }

// With no generator set, the all-zero GUID results.
guid_bytes_t fresh_guid(const creation_inputs_t& inputs) {
  if (!inputs.new_guid) return {};
  try {
    return inputs.new_guid();
  } catch (const std::exception&) {
    // A generator that fails gives the all-zero GUID, as a failed system call would.
    return {};
  }
}

// With no clock set, the platform's system time is read directly.
std::uint64_t now(const creation_inputs_t& inputs) {
  return inputs.file_time_now ? inputs.file_time_now() : platform::system_time_filetime();
}

// The high and the low 32 bits in lower-case hexadecimal without padding, one space between.
std::string file_time_text(std::uint64_t time) {
  // Example: 0x01D2000012AB0000 gives "1d20000 12ab0000"; two 8-digit groups, a space and the
  // terminator fit in 24.
  char buf[24];
  std::snprintf(buf, sizeof buf, "%lx %lx", static_cast<unsigned long>(time >> 32),
                static_cast<unsigned long>(time & 0xFFFFFFFFu));
  return buf;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The option escapes of a field's choosevalue: the options are joined with ":", and "." and
// "@" have meanings of their own to whoever reads the value list.
void append_escaped_option(std::string& out, std::string_view option) {
  // Example: "a.b@c" becomes "a^dot;b^at;c"; a literal '^' becomes "^up;".
  for (char c : option) {
    switch (c) {
      case '.': out += "^dot;"; break;
      case ':': out += "^2dot;"; break;
      case '@': out += "^at;"; break;
      case '^': out += "^up;"; break;
      default: out.push_back(c);
    }
  }
}

// Options "a:b" and "c" give "a^2dot;b:c"; no options give an empty value.
std::string choose_value(const std::vector<std::string>& options) {
  std::string out;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (i) out.push_back(':');
    append_escaped_option(out, options[i]);
  }
  return out;
}

void trace_dump(const char* heading, const std::vector<control_record_t>& list) {
  if (!tracecore::on()) return;
  QV_TRACE("%s", heading);
  for (const control_record_t& c : list)
    QV_TRACE("  %s %s", c.key.c_str(), controls::kind_name(c.type).c_str());
}

// An id that fails to parse or is all zero gets a fresh GUID; created and modified are set only
// when empty, each from its own clock read.
void update_descriptor(const creation_inputs_t& inputs, manifests::manifest& m) {
  guid_bytes_t id{};
  if (!parse_guid(m.id, id) || id == guid_bytes_t{}) m.id = format_guid(fresh_guid(inputs));
  if (m.created.empty()) m.created = file_time_text(now(inputs));
  if (m.modified.empty()) m.modified = file_time_text(now(inputs));
}

// The field a control becomes; none for kinds that make no field.
std::optional<manifests::field> field_for(const control_record_t& c) {
  // Path, label, creation id and escaped options are set for every control before its kind decides
  // the rest.
  manifests::field f;
  f.path = c.key;
  f.displayname = c.label;
  f.accid = c.created;
  f.value.choosevalue = choose_value(c.options);
  switch (c.type) {
    case controls::kind_text:
      // A text control without a label makes no field.
      if (c.label.empty()) return std::nullopt;
      f.type = manifests::ft_text;
      break;
    case controls::kind_button:
      f.type = manifests::ft_button;
      f.submit = true;
      break;
    case controls::kind_check:
      f.type = manifests::ft_check;
      break;
    case controls::kind_radio:
      f.type = manifests::ft_radio;
      break;
    case controls::kind_listbx:
      // A list without options makes no field, but a combo is kept even without options.
      if (c.options.empty()) return std::nullopt;
      f.type = manifests::ft_list;
      f.value.value = c.value;
      break;
    case controls::kind_combo:
      f.type = manifests::ft_combo;
      f.value.value = c.value;
      break;
    // Password fields keep no value, unlike plain edits.
    case controls::kind_psw:
      f.type = manifests::ft_edit;
      f.password = true;
      break;
    case controls::kind_edit:
      f.type = manifests::ft_edit;
      f.value.value = c.value;
      break;
    default:
      return std::nullopt;
  }
  return f;
}

void line_breaks_to_spaces(std::string& text) {
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
}

// Label discovery sometimes loses the first letter of "Password" or "Username".
bool begins_without_case(std::string_view text, std::string_view word) {
  // Text shorter than the word never matches.
  return text.size() >= word.size() && platform::iequals_ascii(text.substr(0, word.size()), word);
}

void clean_up(manifests::field& f) {
  line_breaks_to_spaces(f.displayname);
  if (f.type == manifests::ft_edit) line_breaks_to_spaces(f.value.value);
  // "assword:" becomes "Password:"; the comparison ignores case, so "ASSWORD" gains a "P" as well,
  // while "Password" itself is left alone.
  if (begins_without_case(f.displayname, "assword"))
    f.displayname.insert(0, "P");
  else if (begins_without_case(f.displayname, "sername"))
    f.displayname.insert(0, "U");
}

}  // namespace

void use_system_services(creation_inputs_t& inputs) {
  // Data1 is stored little-endian, Data2 and Data3 low byte first, and Data4 as it is, which is
  // the layout format_guid and parse_guid read.
  inputs.new_guid = [] {
    const platform::guid_t g = platform::new_guid();
    guid_bytes_t bytes{};
    platform::store_le32(bytes.data(), g.data1);
    bytes[4] = static_cast<std::uint8_t>(g.data2 & 0xFF);
    bytes[5] = static_cast<std::uint8_t>(g.data2 >> 8);
    bytes[6] = static_cast<std::uint8_t>(g.data3 & 0xFF);
    bytes[7] = static_cast<std::uint8_t>(g.data3 >> 8);
    std::copy(std::begin(g.data4), std::end(g.data4), bytes.begin() + 8);
    return bytes;
  };
  inputs.file_time_now = [] { return platform::system_time_filetime(); };
}

// Trims the title and falls back to the class name when it is blank. The text is cut at the last
// occurrence of the first listed suffix found; with suffix " - S", "Sign in - S" gives "Sign in".
std::u16string caption_from_title(std::u16string_view title, std::u16string_view class_name) {
  std::u16string_view text = trim(title);
  if (text.empty()) text = trim(class_name);
  for (std::u16string_view suffix : kBrowserTitleSuffixes) {
    const std::size_t at = text.rfind(suffix);
    if (at != std::u16string_view::npos) {
      text = trim(text.substr(0, at));
      break;
    }
  }
  return std::u16string(text);
}

// Only the first occurrence is replaced, matched case-sensitively; an empty program_files leaves
// the text unchanged.
std::u16string substitute_program_files(std::u16string_view text, std::u16string_view program_files) {
  std::u16string out(text);
  if (program_files.empty()) return out;
  const std::size_t at = out.find(program_files);
  if (at != std::u16string::npos) out.replace(at, program_files.size(), u"%ProgramFiles%");
  return out;
}

std::string format_guid(const guid_bytes_t& g) {
  // The 38 characters plus the terminator fit in 40.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                static_cast<unsigned long>(platform::load_le32(g.data())), unsigned(platform::load_le16(g.data() + 4)),
                unsigned(platform::load_le16(g.data() + 6)), g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  return buf;
}

bool parse_guid(std::string_view text, guid_bytes_t& out) {
  // Only the braced 38-character form is accepted, with dashes at offsets 9, 14, 19 and 24 counted
  // from the brace.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  std::string digits;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (text[i] != '-') return false;
    } else if (hex_digit(text[i]) < 0) {
      return false;
    } else {
      digits.push_back(text[i]);
    }
  }
  // 32 digits: Data1 (8), Data2 (4), Data3 (4) as numbers, then eight bytes as written.
  auto number = [&](std::size_t from, std::size_t count) {
    std::uint32_t v = 0;
    // At most eight digits are read, so the value fits 32 bits.
    for (std::size_t i = 0; i < count; ++i) v = (v << 4) | std::uint32_t(hex_digit(digits[from + i]));
    return v;
  };
  guid_bytes_t g{};
  platform::store_le32(g.data(), number(0, 8));
  const std::uint32_t data2 = number(8, 4), data3 = number(12, 4);
  g[4] = std::uint8_t(data2 & 0xFF);
  g[5] = std::uint8_t(data2 >> 8);
  g[6] = std::uint8_t(data3 & 0xFF);
  g[7] = std::uint8_t(data3 >> 8);
  for (std::size_t i = 0; i < 8; ++i) g[8 + i] = std::uint8_t(number(16 + 2 * i, 2));
  // out changes only when the whole text parsed.
  out = g;
  return true;
}

std::vector<control_record_t> filtercontrols(const std::vector<control_record_t>& input) {
  std::vector<control_record_t> om;
  std::vector<control_record_t> rest;
  // "[om]" controls are set aside here and appended unchanged at the very end.
  for (const control_record_t& c : input) (starts_with_om(c.key) ? om : rest).push_back(c);

  QV_TRACE("filtercontrols");
  trace_dump("before filter:", rest);

  // Ordered by frame URL, then form name, byte by byte (char_traits<char> compares unsigned).
  using group_key_t = std::pair<std::string, std::string>;
  std::map<group_key_t, std::vector<const control_record_t*>> groups;
  // Radio buttons enter no group, so they leave the result unless they are "[om]" controls.
  for (const control_record_t& c : rest)
    if (c.type != controls::kind_radio) groups[{c.frame_url, c.form_name}].push_back(&c);

  struct counts_t {
    int psw = 0, edit_or_combo = 0, button = 0;
  };
  // Per group: password controls, edits or combos together, and buttons.
  std::map<group_key_t, counts_t> counts;
  for (const auto& [key, members] : groups) {
    counts_t& n = counts[key];
    for (const control_record_t* c : members) {
      if (c->type == controls::kind_psw) ++n.psw;
      if (c->type == controls::kind_edit || c->type == controls::kind_combo) ++n.edit_or_combo;
      if (c->type == controls::kind_button) ++n.button;
    }
  }
  auto select = [&](auto&& wanted) {
    std::vector<group_key_t> chosen;
    for (const auto& [key, n] : counts)
      if (wanted(n)) chosen.push_back(key);
    return chosen;
  };
  // Groups with a password win; otherwise those with two or more edits or combos; otherwise those
  // with at least one. A one-edit search form beside a two-edit login form gives just the login
  // form.
  std::vector<group_key_t> selected = select([](const counts_t& n) { return n.psw > 0; });
  if (selected.empty()) selected = select([](const counts_t& n) { return n.edit_or_combo >= 2; });
  if (selected.empty()) selected = select([](const counts_t& n) { return n.edit_or_combo >= 1; });

  std::vector<control_record_t> result;
  std::optional<std::string> frame_without_button;
  for (const group_key_t& key : selected) {
    for (const control_record_t* c : groups[key]) result.push_back(*c);
    // When several selected groups lack a button, the last in map order decides which frame's
    // formless controls are added.
    if (counts[key].button == 0) frame_without_button = key.first;
  }
  // The button of a form without one often sits outside any form of the same document. Those
  // controls are taken once: when that formless group is itself selected, it is already here.
  if (frame_without_button) {
    const group_key_t formless{*frame_without_button, std::string()};
    const bool already = std::find(selected.begin(), selected.end(), formless) != selected.end();
    auto it = groups.find(formless);
    if (!already && it != groups.end())
      for (const control_record_t* c : it->second) result.push_back(*c);
  }

  trace_dump("after filter:", result);
  // Appended after the "after filter" trace, so the dump never lists them.
  result.insert(result.end(), om.begin(), om.end());
  return result;
}

form_roles_t choose_roles(const manifests::form& form) {
  form_roles_t roles;
  // Lets the field just before the password among edits, buttons and combos be found.
  std::vector<std::int32_t> sequence;  // edits, buttons and combos, in field order
  std::int32_t first_candidate = -1, last_edit = -1, last_combo = -1, buttons = 0, only_button = -1;
  for (std::size_t i = 0; i < form.fields.size(); ++i) {
    const manifests::field& f = form.fields[i];
    if (starts_with_om(f.path)) continue;
    const auto at = static_cast<std::int32_t>(i);
    const bool edit = f.type == manifests::ft_edit, combo = f.type == manifests::ft_combo;
    if (edit || combo || f.type == manifests::ft_button) sequence.push_back(at);
    if (f.type == manifests::ft_button) {
      ++buttons;
      only_button = at;
    }
    // Only the first password field takes the role.
    if (f.password && roles.password == -1) {
      roles.password = at;
      // The control just before the password field is most often its user name.
      if (sequence.size() >= 2) {
        // The password itself is last in sequence, so size()-2 is the control before it; when that
        // is a button, no user name is set here.
        const manifests::field& before = form.fields[std::size_t(sequence[sequence.size() - 2])];
        if (before.type == manifests::ft_edit || before.type == manifests::ft_combo)
          roles.user_name = sequence[sequence.size() - 2];
      }
    }
    if (((edit && !f.password) || combo) && first_candidate == -1) first_candidate = at;
    if (edit && !f.password) last_edit = at;
    if (combo) last_combo = at;
  }
  // One button is the submit. With none, the submit is the password, else the user name, else the
  // last non-password edit, else the last combo; edit, password and no button gives the password
  // field. With two or more buttons, submit keeps form_roles_t's initial value.
  if (buttons == 1)
    roles.submit = only_button;
  else if (buttons == 0)
    roles.submit = roles.password != -1   ? roles.password
                   : roles.user_name != -1 ? roles.user_name
                   : last_edit != -1       ? last_edit
                                           : last_combo;
  // The first candidate stands in for a user name only after the submit field is settled: on a
  // form without password and button the submit field is the last edit, not the first.
  if (roles.user_name == -1) roles.user_name = first_candidate;
  return roles;
}

void InitManifest(const creation_inputs_t& inputs, const std::vector<control_record_t>& controls,
                  manifests::manifest& m) {
  // The new form becomes current; its fcontext values are fixed.
  manifests::form& form = m.forms.emplace_back();
  m.currentform = static_cast<std::int32_t>(m.forms.size()) - 1;
  form.fcontext = manifests::fcontext{.type = 1, .name = 0, .parent = -1};

  // Done before any field exists, so id and times are set even when this function later throws.
  update_descriptor(inputs, m);

  const std::vector<control_record_t> selected = filtercontrols(controls);

  manifests::detection& d = form.detection;
  // The first selected control's text gives all three URLs; the dialog class is recorded only when
  // there is no URL.
  if (!selected.empty()) d.web_ourl = d.web_murl = d.web_qurl = selected.front().text;
  d.caption = platform::utf16_to_utf8(inputs.caption);
  if (d.web_ourl.empty()) d.dlg_class = platform::utf16_to_utf8(inputs.window_class);
  // Checking the URL is on whenever one was found.
  d.web_checkurl = !d.web_murl.empty();
  d.processname = inputs.process_name;
  d.commandline = inputs.command_line;

  for (const control_record_t& c : selected)
    if (std::optional<manifests::field> f = field_for(c)) form.fields.push_back(std::move(*f));

  // Ids are assigned in every form, including forms m already held; only empty dbnames get a GUID.
  for (manifests::form& f : m.forms) manifests::assign_field_ids(f);
  for (manifests::form& f : m.forms)
    for (manifests::field& x : f.fields)
      if (x.dbname.empty()) x.dbname = format_guid(fresh_guid(inputs));

  const bool fillable = std::any_of(form.fields.begin(), form.fields.end(), [](const manifests::field& f) {
    return f.type == manifests::ft_edit || f.type == manifests::ft_combo || starts_with_om(f.path);
  });
  // On this throw, m keeps the appended form, its fields and the descriptor changes.
  if (!fillable) throw std::runtime_error("InitManifest: Form has no editable controls.");
  const form_roles_t roles = choose_roles(form);
  // useit on these fields is what later gives match_candidates its field score.
  for (std::int32_t at : {roles.user_name, roles.password, roles.submit})
    if (at != -1) form.fields[std::size_t(at)].useit = true;
  // The submit role also sets the submit flag, which field_for sets only for buttons.
  if (roles.submit != -1) form.fields[std::size_t(roles.submit)].submit = true;

  // Submit type 1 is set only for a form whose manifest has a web address.
  if (!d.web_ourl.empty()) form.options.submittype = 1;

  // Cleanup runs after roles are chosen, so changed labels do not affect them.
  for (manifests::field& f : form.fields) clean_up(f);
}

void create_manifest_from_controls(const creation_inputs_t& inputs, const std::vector<control_record_t>& controls,
                                   manifests::manifest& m) {
  InitManifest(inputs, controls, m);
  if (m.forms.empty()) throw std::runtime_error("no forms created");
}

void make_training_manifest(const creation_inputs_t& inputs, const std::vector<control_record_t>& snapshot,
                            const controls::key_table_t& keys, manifests::manifest& out) {
  // Reset first: an empty snapshot gives a manifest with no forms, and a throw below leaves a
  // partly built one.
  out = manifests::manifest{};
  if (snapshot.empty()) return;
  create_manifest_from_controls(inputs, snapshot, out);
  // Only form number 0 gets the key names, and only when find_form finds it.
  if (manifests::form* first = manifests::find_form(out, 0)) first->detection.names = controls::join_key_names(keys);
  // accid is overwritten with fieldid, replacing the creation id that field_for set.
  for (manifests::form& f : out.forms)
    for (manifests::field& x : f.fields) x.accid = x.fieldid;
}

}  // namespace qvext::training
