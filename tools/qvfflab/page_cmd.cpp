// qvfflab controls / match / fill: the component's page-control logic on a page snapshot.
//   controls PAGE                         the controls in collection order, with decoded keys,
//                                         labels, visibility and rectangles
//   match PAGE MANIFEST                   per manifest form: does it match, and which control
//                                         each field designates (or why none)
//   fill PAGE MANIFEST PROFILE [--form N] the fill-in's status and the DOM actions it made;
//                                         exit status 1 when the fill-in failed
// PROFILE is JSON: {"submit": 1, "items": [{"name": "u", "index": -1, "value": "alice"}]}.
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "docmodel/page.h"
#include "include_extension/controls/Controls.h"
#include "include_extension/controls/FillIn.h"
#include "platform/secret.h"
#include "manifest/reader.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "qvfflab/commands.h"
#include "qvfflab/lab_page.h"
#include "qvfflab/page_json.h"

using qvext::controls::ffcontrol;

using qvext::controls::fill_item_t;

using qvext::controls::decode_key;
using qvext::controls::ffcontrols;
using qvext::controls::field_type_name;
using qvext::controls::fill_profile_t;
using qvext::controls::form_key_table;
using qvext::controls::key_table_t;

namespace {

using nlohmann::ordered_json;

// The status prints as eight uppercase hex digits, such as 0x80004005. The unsigned cast shows a
// negative value as its bit pattern.
std::string hex_status(nsresult status) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", unsigned(status));
  return buf;
}

// A form number as --form takes it: decimal digits only, within int.
std::optional<int> form_number(const char* text) {
  // Empty text is refused. There is no sign handling, so "-1" and "+1" are refused too. The bound
  // is checked after every digit while n still fits in long long, so "2147483648" fails on its
  // last digit.
  if (!*text) return std::nullopt;
  long long n = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    n = n * 10 + (*p - '0');
    if (n > INT_MAX) return std::nullopt;
  }
  return static_cast<int>(n);
}

// dump uses its strict default here, so invalid UTF-8 throws, and main then reports it with status
// 1.
void print(const ordered_json& j) { std::printf("%s\n", j.dump(2).c_str()); }

int fail(const std::string& message) {
  std::fprintf(stderr, "qvfflab: %s\n", message.c_str());
  return 1;
}

// A failed load throws, and main reports it with exit status 1.
manifests::manifest load_manifest(const char* path) {
  manifests::manifest m;
  if (!manifests::loadM_properly(path, m)) throw std::runtime_error(std::string("cannot load manifest ") + path);
  return m;
}

// The profile file; the credential texts are wiped from every buffer they passed through.
fill_profile_t load_profile(const char* path) {
  auto text = platform::read_file(path);
  if (!text) throw std::runtime_error(std::string("cannot read profile ") + path);
  fill_profile_t profile;
  try {
    ordered_json j = ordered_json::parse(*text);
    // submit defaults to 0 and index to -1. items, name and value are required, and a missing one
    // or a wrong type throws a json exception.
    profile.submit = j.value("submit", 0);
    for (auto& item : j.at("items")) {
      fill_item_t fi;
      fi.name = item.at("name").get<std::string>();
      fi.index = item.value("index", -1);
      // get_ref points into the parsed tree itself, so the wipe below clears the tree's own copy
      // of the text rather than a temporary one.
      std::string& value = item.at("value").get_ref<std::string&>();
      std::u16string wide = platform::utf8_to_utf16(value);
      fi.value = platform::secret_u16_t(wide);
      platform::secure_wipe(wide.data(), wide.size() * sizeof(char16_t));
      platform::secure_wipe(value.data(), value.size());
      profile.items.push_back(std::move(fi));
    }
  } catch (const nlohmann::json::exception& e) {
    // The file text is wiped on the error path as well as on the normal one below.
    platform::secure_wipe(text->data(), text->size());
    throw std::runtime_error(std::string("bad profile: ") + e.what());
  }
  platform::secure_wipe(text->data(), text->size());
  return profile;
}

// Every action gets "what", and every kind except create_event gets its target element. Further
// keys depend on the kind; kinds not listed carry only these and perhaps "document".
ordered_json action_json(const docmodel::action_t& a) {
  ordered_json j;
  j["what"] = docmodel::kind_name(a.kind);
  if (a.kind != docmodel::action_kind_t::create_event) j["element"] = a.target;
  switch (a.kind) {
    case docmodel::action_kind_t::set_value:
      j["value"] = a.value;
      break;
    case docmodel::action_kind_t::set_checked:
    case docmodel::action_kind_t::set_selected_index:
      j["value"] = a.number;
      break;
    case docmodel::action_kind_t::set_attribute:
      j["name"] = a.name;
      j["value"] = a.value;
      break;
    case docmodel::action_kind_t::create_event:
      j["name"] = a.name;
      break;
    case docmodel::action_kind_t::dispatch_event:
      j["event"] = a.name;
      j["keyCode"] = a.event.key_code;
      j["charCode"] = a.event.char_code;
      break;
    default:
      break;
  }
  if (!a.document.empty()) j["document"] = a.document;
  return j;
}

}  // namespace

namespace qvfflab {

int run_controls(int argc, char** argv) {
  // The arguments are the group name and the page.
  if (argc != 2) {
    std::fprintf(stderr, "usage: qvfflab controls PAGE\n");
    return 2;
  }
  qvfflab::lab_page_t lab = qvfflab::load_lab_page(argv[1]);
  ffcontrols controls(lab.page.document());
  controls.snapshot("");  // finds the labels
  ordered_json j;
  j["page"] = argv[1];
  j["layout"] = lab.layout;
  // update appends controls_json's keys (passwordFields, keyTable and controls) after page and
  // layout.
  j.update(qvfflab::controls_json(controls));
  print(j);
  return 0;
}

int run_match(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qvfflab match PAGE MANIFEST\n");
    return 2;
  }
  qvfflab::lab_page_t lab = qvfflab::load_lab_page(argv[1]);
  manifests::manifest m = load_manifest(argv[2]);
  ffcontrols controls(lab.page.document());
  ordered_json forms = ordered_json::array();
  for (std::size_t i = 0; i < m.forms.size(); ++i) {
    const manifests::form& form = m.forms[i];
    // A form without a key table passes a null table, which is reported as keyTable "none".
    // decode_key and find_control_index then work without one.
    std::optional<key_table_t> table = form_key_table(form);
    const key_table_t* t = table ? &*table : nullptr;
    ordered_json fields = ordered_json::array();
    for (const manifests::field& f : form.fields) {
      ordered_json fj;
      fj["displayname"] = f.displayname;
      fj["type"] = field_type_name(f.type);
      fj["path"] = f.path;
      fj["c1"] = decode_key(f.path, t).c1;
      // Button fields skip the control lookup and get only a reason.
      if (f.type == manifests::ft_button) {
        fj["control"] = nullptr;
        fj["reason"] = "button fields are not matched";
      } else if (auto index = controls.find_control_index(f, t)) {
        fj["control"] = *index;
        const ffcontrol& c = controls.controls()[*index];
        // The control is named by its name attribute, or by its id when the name is empty.
        fj["controlName"] = platform::utf16_to_utf8(c.name.empty() ? c.id : c.name);
      } else {
        fj["control"] = nullptr;
        fj["reason"] = "designates no control of the page";
      }
      fields.push_back(std::move(fj));
    }
    ordered_json fj;
    fj["form"] = i;
    fj["fcontext"] = form.fcontext.name;
    fj["keyTable"] = t ? "names" : "none";
    // matches comes from form_match over the whole form, separately from the per-field lookups
    // above.
    fj["matches"] = controls.form_match(form, t);
    fj["fields"] = std::move(fields);
    forms.push_back(std::move(fj));
  }
  ordered_json j;
  j["page"] = argv[1];
  j["layout"] = lab.layout;
  j["manifest"] = argv[2];
  j["passwordFields"] = controls.password_field_count();
  j["forms"] = std::move(forms);
  print(j);
  return 0;
}

int run_fill(int argc, char** argv) {
  static const char kUsage[] = "usage: qvfflab fill PAGE MANIFEST PROFILE [--form N]";
  // Prints the reason and then the usage line, and returns status 2.
  auto refuse = [&](const std::string& why) {
    std::fprintf(stderr, "qvfflab fill: %s\n%s\n", why.c_str(), kUsage);
    return 2;
  };
  std::optional<int> form;
  std::vector<const char*> args;
  // Options may come anywhere among the positionals. A lone "-" counts as a positional; any other
  // argument starting with '-' that is not --form is refused.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--form") == 0) {
      if (i + 1 >= argc) return refuse("--form needs a form number");
      if (form) return refuse("--form given twice");
      // The form number is consumed by advancing i, so it is never taken as a positional.
      form = form_number(argv[++i]);
      if (!form) return refuse(std::string("--form needs a form number, not \"") + argv[i] + "\"");
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return refuse(std::string("unknown option ") + argv[i]);
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() != 3) return refuse("expects a page, a manifest and a profile");
  qvfflab::lab_page_t lab = qvfflab::load_lab_page(args[0]);
  docmodel::page_t& page = lab.page;
  manifests::manifest m = load_manifest(args[1]);
  fill_profile_t profile = load_profile(args[2]);
  // Without --form, form 0 is filled. form_number never returns a negative value, so the size_t
  // cast only compares counts.
  const int index = form.value_or(0);
  if (std::size_t(index) >= m.forms.size()) return fail("the manifest has no form " + std::to_string(index));
  // currentform selects which manifest form send fills.
  m.currentform = index;
  ffcontrols controls(page.document());
  // The action list is cleared so that only the actions send records are printed.
  page.clear_actions();
  nsresult status = ffcontrols::send(m, controls, profile);
  ordered_json actions = ordered_json::array();
  for (const docmodel::action_t& a : page.actions()) actions.push_back(action_json(a));
  ordered_json j;
  j["status"] = hex_status(status);
  j["layout"] = lab.layout;
  j["form"] = index;
  j["actions"] = std::move(actions);
  print(j);
  // What it did is printed either way; a script must still be able to tell that it failed.
  if (NS_FAILED(status)) return fail("the fill-in failed with status " + hex_status(status));
  return 0;
}

}  // namespace qvfflab
