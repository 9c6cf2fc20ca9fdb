// Manifest creation from page controls: what training turns a page into. A new form is
// appended to a manifest, its detection taken from the browser window and the page address,
// the controls that matter picked out of the page (filtercontrols), each made a field, and the
// likely user-name field, password field and submit button marked.
//
//   creation_inputs_t in = creation_inputs_for_window(browser);   // manifest_creation_win32.h
//   manifests::manifest m;
//   make_training_manifest(in, controls.snapshot(address), controls.key_table(), m);
//   std::string xml = manifests::write_manifest(m);               // what the Agent receives
//
// Failures are std::runtime_error exceptions; the caller catches them and sends nothing.
// Nothing here traces a control's value or label: the dumps carry paths and kinds only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "include_extension/controls/Control.h"
#include "include_extension/controls/ControlKey.h"
#include "manifest/model.h"

namespace qvext::training {

using guid_bytes_t = std::array<std::uint8_t, 16>;

// What creation takes from the browser window and the process, gathered by the caller so that
// the rules below stay free of the system.
struct creation_inputs_t {
  std::u16string caption;       // already cut at the browser suffix and trimmed (caption_from_title)
  std::u16string window_class;  // class name of the given window
  std::string process_name;     // UTF-8, %ProgramFiles% already substituted; may be empty
  std::string command_line;     // UTF-8, the same
  // A fresh GUID as its 16 bytes lie in memory (Data1..Data3 little-endian). Null, or one that
  // throws: the all-zero GUID.
  std::function<guid_bytes_t()> new_guid;
  // The current time in 100-ns units since 1601-01-01 UTC. Null: the system's clock.
  std::function<std::uint64_t()> file_time_now;
};

// Sets new_guid and file_time_now to the system's generator and clock.
void use_system_services(creation_inputs_t& inputs);

// The browser-window title suffixes that a caption loses, in the order they are tried.
inline constexpr std::u16string_view kBrowserTitleSuffixes[] = {
    u" - Windows Internet Explorer", u" - Microsoft Internet Explorer", u" - IE 6",
    u" - Mozilla Firefox",           u" - Microsoft Outlook",           u" - MSN Explorer",
};

// The caption of a browser window: the title trimmed (space, tab, vertical tab, CR, LF and
// U+00A0), the class name when the title is empty, then cut at the last occurrence of the
// first suffix of the table found in it, and trimmed again.
std::u16string caption_from_title(std::u16string_view title, std::u16string_view class_name);

// `text` with the first occurrence of `program_files` replaced by "%ProgramFiles%" (unchanged
// when `program_files` is empty or absent), so a manifest holds no machine's own folder.
std::u16string substitute_program_files(std::u16string_view text, std::u16string_view program_files);

// "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}" in lower case.
std::string format_guid(const guid_bytes_t& guid);
// Exactly 38 characters: "{" and "}" around, "-" at positions 9, 14, 19 and 24, hexadecimal
// digits (either case) elsewhere. `out` is set only on success.
bool parse_guid(std::string_view text, guid_bytes_t& out);

// The controls worth a field, in field order: groups by (frame URL, form name) in ascending
// byte order, the groups with a password control, else those with two edits or combos, else
// those with one; the controls outside any form of a frame whose selected form has no button;
// radios dropped; controls whose key begins with "[om]" bypass the selection and come last.
// Traces "filtercontrols", "before filter:" and "after filter:", each dump one line per
// control with its path and kind.
std::vector<controls::control_record_t> filtercontrols(const std::vector<controls::control_record_t>& controls);

// Appends a form made from `controls` to `m` and makes it the current form. Throws
// std::runtime_error("InitManifest: Form has no editable controls.") when the form has no
// edit, combo or "[om]" field (the form stays in `m`).
void InitManifest(const creation_inputs_t& inputs, const std::vector<controls::control_record_t>& controls,
                  manifests::manifest& m);

// InitManifest, then std::runtime_error("no forms created") when `m` holds no form.
void create_manifest_from_controls(const creation_inputs_t& inputs,
                                   const std::vector<controls::control_record_t>& controls, manifests::manifest& m);

// The manifest training sends: `out` starts empty; with at least one control record it is
// created from the snapshot, the form numbered 0 gets the key table (join_key_names) as its
// detection names, and every field's accid becomes its fieldid. Throws what creation throws.
void make_training_manifest(const creation_inputs_t& inputs, const std::vector<controls::control_record_t>& snapshot,
                            const controls::key_table_t& keys, manifests::manifest& out);

// The roles creation gives the fields of a form, as positions in its fields (none: -1).
// Fields whose path begins with "[om]" take no role. The password field is the first field
// flagged password; the user-name field the edit or combo just before it among the edits,
// buttons and combos, else the first edit (not a password) or combo; the submit field the only
// button, none with several, and without a button the password field, else the last edit that
// is not a password, else the last combo.
struct form_roles_t {
  std::int32_t user_name = -1;
  std::int32_t password = -1;
  std::int32_t submit = -1;
};
form_roles_t choose_roles(const manifests::form& form);

}  // namespace qvext::training
