// Shared pieces of the page-control tests: the leak check every model test ends with, and
// manifest fields made from a control's names.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "docmodel/page.h"
#include "include_extension/controls/ControlKey.h"
#include "manifest/model.h"
#include "platform/utf.h"

namespace qvext::controls::fixture {

// Checked when the fixture is destroyed, after the pages that tests keep as members.
class model_test_t : public ::testing::Test {
 protected:
  ~model_test_t() override {
    EXPECT_EQ(docmodel::live_objects(), live_before_) << "model objects leaked (a reference was not released)";
  }

 private:
  std::uint64_t live_before_ = docmodel::live_objects();
};

// `depth` nested elements under parent, built from the inside out (appending below a deep
// element would walk its ancestors every time); returns the innermost.
inline docmodel::element_t& nest(docmodel::element_t& parent, const char* tag, int depth) {
  docmodel::document_t& doc = parent.owner();
  docmodel::element_t* innermost = &doc.create(tag);
  docmodel::element_t* top = innermost;
  for (int i = 1; i < depth; ++i) {
    docmodel::element_t& e = doc.create(tag);
    e.append(top);
    top = &e;
  }
  parent.append(top);
  return *innermost;
}

// A manifest field whose path designates the control with this form name, id and name; the
// key is written as text (no key table).
inline manifests::field field(std::string form, std::string id, std::string name, std::string dbname = {},
                              std::int32_t type = manifests::ft_edit, bool password = false) {
  manifests::field f;
  f.type = type;
  f.path = encode_key(key_record_t::for_control(form, id, name), nullptr);
  f.dbname = std::move(dbname);
  f.displayname = f.dbname.empty() ? name : f.dbname;
  f.password = password;
  f.useit = true;
  return f;
}

// A field whose path holds the given c1 as it is.
inline manifests::field field_c1(std::string c1, bool password = false) {
  key_record_t r;
  r.version = kKeyVersion;
  r.c1 = std::move(c1);
  manifests::field f;
  f.type = manifests::ft_edit;
  f.path = encode_key(r, nullptr);
  f.password = password;
  return f;
}

inline manifests::field button_field(std::string form, std::string id, std::string name) {
  return field(std::move(form), std::move(id), std::move(name), {}, manifests::ft_button);
}

}  // namespace qvext::controls::fixture
