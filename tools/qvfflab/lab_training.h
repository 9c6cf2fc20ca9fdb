// Training as the lab runs it: the manifest the component would make from a page and the roles
// it gives the fields, with their JSON. Shared by `train` and `show`.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "docmodel/page.h"
#include "include_extension/controls/Controls.h"
#include "include_extension/training/manifest_creation.h"
#include "manifest/model.h"

namespace qvfflab {

struct training_run_t {
  std::string address;      // the page's address, which the manifest's URLs take
  std::u16string title;     // the browser window's title the caption was cut from
  std::u16string caption;
  manifests::manifest manifest;
  qvext::training::form_roles_t roles;  // of the new form (the last one)
};

// Trains the page: `controls` (collected from it) are snapshotted with their labels and the
// manifest is made from them by the component's creation code. `title` is the browser window's
// title (null: the page's title followed by " - Mozilla Firefox"); with `fixed_ids` the GUIDs
// count from 1 and the creation time is fixed, so that two runs give the same bytes. Throws
// what creation throws when it refuses the page.
training_run_t run_training(docmodel::page_t& page, qvext::controls::ffcontrols& controls, const char* title,
                            bool fixed_ids);

// "userName", "password" and "submit": each null or {field, path, control}.
nlohmann::ordered_json roles_json(const training_run_t& run, const qvext::controls::ffcontrols& controls);

// The new form's fields: path, control, type, display name, useit, password, submit.
nlohmann::ordered_json fields_json(const training_run_t& run, const qvext::controls::ffcontrols& controls);

}  // namespace qvfflab
