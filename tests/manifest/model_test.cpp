/*
 * Pins down the manifest model's defaults and helper functions. It covers the values of new
 * records, deep copying, finding forms by name number and fields by index, the alien prefix of
 * full names, and the equality and emptiness predicates. Most tests start from default records and
 * change one member at a time, so a failure shows which member a predicate compares or ignores. A
 * default detection is not empty until web_checkurl is set, and a default field is not empty until
 * onetvalue is set. equal_field treats its two arguments differently when the first has rfieldform
 * -2.
 */
#include <gtest/gtest.h>

#include <functional>

#include "manifest/model.h"

using namespace manifests;

TEST(ManifestModel, NewRecordsCarryTheirDefaults) {
  manifest m;
  EXPECT_EQ(m.currentform, -1);
  EXPECT_EQ(m.origin, 1);
  EXPECT_EQ(m.refstatus, 0);
  EXPECT_FALSE(m.alien);
  EXPECT_TRUE(m.forms.empty());

  form f;
  // The three members are name, parent and a third one, and a new form holds name 1.
  EXPECT_EQ(f.fcontext, (fcontext{1, -1, -1}));
  EXPECT_EQ(f.options.balooncount, 3);
  EXPECT_FALSE(f.detection.web_checkurl);

  field x;
  for (int v : {x.rfieldform, x.refid, x.rfieldindex, x.formindex, x.fieldid, x.accid}) EXPECT_EQ(v, -1);
  EXPECT_EQ(x.rfield, 0);
  EXPECT_EQ(x.refcount, 0);
  EXPECT_FALSE(x.value.onetvalue);
}

TEST(ManifestModel, CopyIsDeep) {
  manifest a;
  a.id = "x";
  a.forms.resize(1);
  a.forms[0].fields.resize(2);
  // The processes, classes and captions maps are nested three deep, so the copy must duplicate
  // every level.
  a.processes[u"p.exe"].classes[u"C"].captions[u"t"] = 4;
  manifest b = a;
  b.forms[0].fields[1].dbname = "changed";
  b.processes[u"p.exe"].classes[u"C"].captions[u"t"] = 8;
  EXPECT_TRUE(a.forms[0].fields[1].dbname.empty());
  EXPECT_EQ(a.processes[u"p.exe"].classes[u"C"].captions[u"t"], 4u);
  EXPECT_EQ(b.id, "x");
}

TEST(ManifestModel, FindFormByNumber) {
  manifest m;
  m.forms.resize(4);
  m.forms[0].fcontext.name = -1;  // never found: -1 means none
  m.forms[1].fcontext.name = 0;
  m.forms[2].fcontext.name = 1;
  // find_form returns the first form in vector order whose name matches.
  m.forms[3].fcontext.name = 1;  // a later duplicate is not found
  EXPECT_EQ(find_form(m, -1), nullptr);
  EXPECT_EQ(find_form(m, 0), &m.forms[1]);
  EXPECT_EQ(find_form(m, 1), &m.forms[2]);
  EXPECT_EQ(find_form(m, 2), nullptr);
  const manifest& cm = m;
  // The const overload must point at the same element as the non-const one.
  EXPECT_EQ(find_form(cm, 1), &m.forms[2]);
}

TEST(ManifestModel, FieldAtIndex) {
  form f;
  f.fields.resize(2);
  EXPECT_EQ(field_at(f, 0), &f.fields[0]);
  EXPECT_EQ(field_at(f, 1), &f.fields[1]);
  EXPECT_EQ(field_at(f, 2), nullptr);
  // A negative index gives null instead of wrapping around to the end.
  EXPECT_EQ(field_at(f, -1), nullptr);
  EXPECT_EQ(field_at(form{}, 0), nullptr);
}

TEST(ManifestModel, FullNameCarriesTheAlienPrefix) {
  manifest m;
  m.filename = "C:/t/a.xml";
  EXPECT_EQ(full_name(m), "C:/t/a.xml");
  m.alien = true;
  EXPECT_EQ(full_name(m), "alien|C:/t/a.xml");
}

TEST(ManifestModel, DescriptorEqualityAndEmptiness) {
  // Pointers to members let one loop set each of the eight descriptor strings alone. Setting any
  // one of them must break equality with a default manifest and make the descriptor non-empty.
  std::string manifest::*members[] = {&manifest::id,     &manifest::created, &manifest::modified,
                                      &manifest::integrity, &manifest::source, &manifest::size,
                                      &manifest::storage_id, &manifest::version};
  manifest base;
  EXPECT_TRUE(descriptor_empty(base));
  for (auto member : members) {
    manifest other;
    other.*member = "v";
    EXPECT_FALSE(equal_descriptor(base, other));
    EXPECT_FALSE(descriptor_empty(other));
    manifest same = other;
    EXPECT_TRUE(equal_descriptor(other, same));
  }
}

// One change to a field and whether field equality notices it.
struct field_change_t {
  const char* what;
  // The change is held as a function so each case can alter its own member of the field.
  std::function<void(field&)> change;
  bool noticed;
};

TEST(ManifestModel, FieldEqualityComparesWhatIdentifiesAField) {
  const field_change_t cases[] = {
      {"displayname", [](field& f) { f.displayname = "x"; }, true},
      {"dbname", [](field& f) { f.dbname = "x"; }, true},
      {"policy", [](field& f) { f.policy = "x"; }, true},
      {"path", [](field& f) { f.path = "x"; }, true},
      {"value", [](field& f) { f.value.value = "x"; }, true},
      {"valuekind", [](field& f) { f.value.valuekind = 2; }, true},
      {"onetvalue", [](field& f) { f.value.onetvalue = true; }, true},
      {"rfieldform", [](field& f) { f.rfieldform = 3; }, true},
      {"refid", [](field& f) { f.refid = 7; }, true},
      {"rfield", [](field& f) { f.rfield = 1; }, true},
      {"useit", [](field& f) { f.useit = true; }, true},
      {"password", [](field& f) { f.password = true; }, true},
      {"submit", [](field& f) { f.submit = true; }, true},
      {"type", [](field& f) { f.type = 4; }, false},
      {"rfieldindex", [](field& f) { f.rfieldindex = 2; }, false},
      {"formindex", [](field& f) { f.formindex = 2; }, false},
      {"fieldid", [](field& f) { f.fieldid = 2; }, false},
      {"accid", [](field& f) { f.accid = 2; }, false},
      {"refcount", [](field& f) { f.refcount = 2; }, false},
  };
  for (const auto& c : cases) {
    field a, b;
    // Only b is changed, so any inequality comes from that one member.
    c.change(b);
    // noticed means the two fields must compare unequal. The cases marked false list the members
    // equal_field ignores.
    EXPECT_EQ(!equal_field(a, b), c.noticed) << c.what;
  }
}

TEST(ManifestModel, NeverLinkedFieldSkipsTheLinkComparison) {
  field a, b;
  a.rfieldform = -2;
  b.rfieldform = 4;
  b.refid = 9;
  // Because a has rfieldform -2, b's differing rfieldform and refid are not compared.
  EXPECT_TRUE(equal_field(a, b));   // the first field says "never linked"
  EXPECT_FALSE(equal_field(b, a));  // the other way round the link counts
}

TEST(ManifestModel, FormEquality) {
  form a;
  a.fields.resize(2);
  form b = a;
  EXPECT_TRUE(equal_form(a, b));
  b.detection.ourl_from_murl = true;
  EXPECT_TRUE(equal_form(a, b)) << "ourl_from_murl is not compared";
  b.options.extra = "k=v";
  EXPECT_FALSE(equal_form(a, b));
  b = a;
  b.fields.pop_back();
  // The forms also differ when their field counts differ.
  EXPECT_FALSE(equal_form(a, b));
  b = a;
  b.fcontext.parent = 0;
  EXPECT_FALSE(equal_form(a, b));
  b = a;
  b.detection.dlg_tab = "t";
  EXPECT_FALSE(equal_form(a, b));
  b = a;
  b.fields[1].dbname = "d";
  EXPECT_FALSE(equal_form(a, b));
}

TEST(ManifestModel, DetectionEmptinessNeedsCheckurl) {
  detection d;
  EXPECT_FALSE(is_empty(d)) << "a default detection (web_checkurl false) is never empty";
  d.web_checkurl = true;
  // With web_checkurl set and every other member at its default, the detection counts as empty.
  EXPECT_TRUE(is_empty(d));
  d.monitor = true;
  EXPECT_FALSE(is_empty(d));
  d.monitor = false;
  d.captionkind = 1;
  EXPECT_FALSE(is_empty(d));
}

TEST(ManifestModel, OptionsEmptiness) {
  options o;
  EXPECT_TRUE(is_empty(o));
  o.balooncount = 0;
  // The default balooncount of 3 is part of what makes options empty, so 0 counts as a change.
  EXPECT_FALSE(is_empty(o));
  o = {};
  o.qlwocred = true;
  EXPECT_FALSE(is_empty(o));
  o = {};
  o.extra = "a=b";
  EXPECT_FALSE(is_empty(o));
  o = {};
  o.usequicklink = 2;
  EXPECT_FALSE(is_empty(o));
}

TEST(ManifestModel, FieldEmptinessNeedsOnetvalue) {
  field x;
  x.type = ft_edit;
  EXPECT_FALSE(is_empty(x)) << "onetvalue false: never default, so never empty";
  x.value.onetvalue = true;
  EXPECT_TRUE(is_empty(x)) << "type and ids do not count";
  x.accid = 3;
  x.rfieldform = 2;
  // Neither accid nor rfieldform decides emptiness, but rfield does.
  EXPECT_TRUE(is_empty(x));
  x.rfield = 2;
  EXPECT_FALSE(is_empty(x));
}

TEST(ManifestModel, FormAndManifestEmptiness) {
  manifest m;
  EXPECT_TRUE(is_empty(m));
  m.forms.emplace_back();
  EXPECT_FALSE(is_empty(m)) << "a default form has a non-empty detection";
  m.forms[0].detection.web_checkurl = true;
  EXPECT_TRUE(is_empty(m));
  // A form named 0 is not empty. Setting the name back to -1 restores emptiness for the next step.
  m.forms[0].fcontext.name = 0;
  EXPECT_FALSE(is_empty(m));
  m.forms[0].fcontext.name = -1;
  m.forms[0].fields.emplace_back();
  EXPECT_FALSE(is_empty(m));
  m.forms[0].fields[0].value.onetvalue = true;
  // The manifest is empty again once its only field is empty too.
  EXPECT_TRUE(is_empty(m));
  // A descriptor string alone makes an otherwise empty manifest non-empty.
  m.storage_id = "1";
  EXPECT_FALSE(is_empty(m));
}
