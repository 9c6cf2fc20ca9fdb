/*
 * Runs the component's training code on one lab page and renders the result as JSON. run_training
 * settles the window title, which is either given or built from the page's title element. It cuts
 * the caption from that title and supplies either counting GUIDs with a fixed time or the system's
 * services. It then builds the manifest from a snapshot of the controls and picks roles on the
 * last form. roles_json and fields_json read that same last form and decode each field path
 * through the controls' key table, so they must be given the controls the run used.
 */
#include "qvfflab/lab_training.h"

#include <memory>

#include "include_extension/controls/ControlKey.h"
#include "include_extension/controls/ControlKind.h"
#include "platform/utf.h"

namespace qvfflab {

namespace {

using nlohmann::ordered_json;
using qvext::controls::decode_key;
using qvext::controls::ffcontrols;

// The class of the browser's top-level window, which training is given.
constexpr char16_t kBrowserWindowClass[] = u"MozillaUIWindowClass";
// 2024-01-01 00:00 UTC as a file time: a fixed, plausible creation time.
constexpr std::uint64_t kFixedTime = 0x01DA3C457689C000ull;

// What the browser's window shows for the page: its title and the browser's suffix.
std::u16string window_title(docmodel::page_t& page) {
  // Only the direct text children of the first title element are joined. A page with no title
  // gives just the browser suffix.
  docmodel::document_t& top = page.top();
  std::u16string title;
  auto titles = top.elements_by_tag(top, u"title");
  if (!titles.empty())
    for (const docmodel::node_t* c : titles.front()->children())
      if (c->kind() == docmodel::node_kind_t::text) title += c->text();
  return title + u" - Mozilla Firefox";
}

// A negative index means no field took the role and gives JSON null. Otherwise the index is used
// without a bounds check, so it must lie within form.fields.
ordered_json role_json(const manifests::form& form, std::int32_t at, const ffcontrols& controls) {
  if (at < 0) return nullptr;
  const manifests::field& f = form.fields[std::size_t(at)];
  ordered_json j;
  j["field"] = at;
  j["path"] = f.path;
  // The path is decoded through the same key table the manifest was built with; a different table
  // would name different controls.
  j["control"] = decode_key(f.path, &controls.key_table()).c1;
  return j;
}

}  // namespace

training_run_t run_training(docmodel::page_t& page, ffcontrols& controls, const char* title, bool fixed_ids) {
  training_run_t run;
  run.address = platform::utf16_to_utf8(page.top().url());
  // A given title arrives as UTF-8 from the command line and is converted; without one, the title
  // is built from the page.
  run.title = title ? platform::utf8_to_utf16(title) : window_title(page);
  qvext::training::creation_inputs_t inputs;
  inputs.caption = qvext::training::caption_from_title(run.title, kBrowserWindowClass);
  inputs.window_class = kBrowserWindowClass;
  if (fixed_ids) {
    // The counter lives in a shared_ptr, so every copy of the lambda advances the same count.
    auto counter = std::make_shared<std::uint32_t>(0);
    inputs.new_guid = [counter] {
      qvext::training::guid_bytes_t g{};
      const std::uint32_t n = ++*counter;
      // n is written little-endian into the first four bytes and the rest stay zero. The first
      // GUID starts 01 00 00 00, and the 256th starts 00 01 00 00.
      for (int i = 0; i < 4; ++i) g[std::size_t(i)] = std::uint8_t(n >> (8 * i));
      return g;
    };
    inputs.file_time_now = [] { return kFixedTime; };
  } else {
    qvext::training::use_system_services(inputs);
  }
  run.caption = inputs.caption;
  // The snapshot is taken with the page's address, which becomes the URL the manifest records.
  qvext::training::make_training_manifest(inputs, controls.snapshot(run.address), controls.key_table(), run.manifest);
  // Roles are chosen only when a form was made. The new form is the last one, and the JSON helpers
  // read that same form.
  if (!run.manifest.forms.empty()) run.roles = qvext::training::choose_roles(run.manifest.forms.back());
  return run;
}

ordered_json roles_json(const training_run_t& run, const ffcontrols& controls) {
  // All three keys are present from the start, so the output has the same shape when no form was
  // made.
  ordered_json roles = {{"userName", nullptr}, {"password", nullptr}, {"submit", nullptr}};
  if (run.manifest.forms.empty()) return roles;
  const manifests::form& form = run.manifest.forms.back();
  roles["userName"] = role_json(form, run.roles.user_name, controls);
  roles["password"] = role_json(form, run.roles.password, controls);
  roles["submit"] = role_json(form, run.roles.submit, controls);
  return roles;
}

// Fields appear in the form's own order, with each path decoded to its control as in role_json.
ordered_json fields_json(const training_run_t& run, const ffcontrols& controls) {
  ordered_json fields = ordered_json::array();
  if (run.manifest.forms.empty()) return fields;
  for (const manifests::field& f : run.manifest.forms.back().fields) {
    ordered_json x;
    x["path"] = f.path;
    x["control"] = decode_key(f.path, &controls.key_table()).c1;
    x["type"] = qvext::controls::field_type_name(f.type);
    x["displayname"] = f.displayname;
    x["useit"] = f.useit;
    x["password"] = f.password;
    x["submit"] = f.submit;
    fields.push_back(std::move(x));
  }
  return fields;
}

}  // namespace qvfflab
