// Shared pieces of the page-control tests: the leak check every model test ends with, and
// manifest fields made from a control's names.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The events the fill-in sends after each value it writes, as the document model logs them:
// input, then change, both bubbling and not cancelable.
inline std::vector<std::string> value_events(const std::string& locator) {
  return {"createEvent HTMLEvents", "createEvent HTMLEvents",
          "dispatch input -> " + locator + " key=0 char=0 bubbles=1 cancelable=0 view=0 mods=0000",
          "dispatch change -> " + locator + " key=0 char=0 bubbles=1 cancelable=0 view=0 mods=0000"};
}

// What the fill-in does to one control: "focus L", the write ("value L = v", "checked L = 1",
// "selectedIndex L = 2", ...), then the events.
inline std::vector<std::string> written(const std::string& locator, const std::string& write) {
  std::vector<std::string> out = {"focus " + locator, write};
  for (std::string& e : value_events(locator)) out.push_back(std::move(e));
  return out;
}

// Joins the action lists.
inline std::vector<std::string> then(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace qvext::controls::fixture
