/*
 * Lookups, equality and emptiness tests over the manifest model. find_form and field_at are each
 * written once as a template and instantiated for const and non-const access. The equal_ functions
 * nest: equal_manifest uses equal_descriptor and equal_form, which compares fcontext and options
 * and checks fields with equal_field. The emptiness tests nest the same way, each mostly comparing
 * against the defaults of a freshly constructed record.
 */
#include "manifest/model.h"

#include <algorithm>

namespace manifests {

namespace {

template <class M, class F>
F* find_form_in(M& m, std::int32_t number) noexcept {
  if (number == -1) return nullptr;
  // With duplicate numbers, the first form in vector order is returned.
  for (auto& f : m.forms)
    if (f.fcontext.name == number) return &f;
  return nullptr;
}

template <class Form, class Field>
Field* field_at_in(Form& f, std::int64_t index) noexcept {
  // Checked as signed 64-bit before the cast, so a negative index gives none rather than wrapping
  // to a huge position.
  if (index < 0 || index >= static_cast<std::int64_t>(f.fields.size())) return nullptr;
  return &f.fields[static_cast<std::size_t>(index)];
}

}  // namespace

form* find_form(manifest& m, std::int32_t number) noexcept {
  return find_form_in<manifest, form>(m, number);
}
const form* find_form(const manifest& m, std::int32_t number) noexcept {
  return find_form_in<const manifest, const form>(m, number);
}

field* field_at(form& f, std::int64_t index) noexcept { return field_at_in<form, field>(f, index); }
const field* field_at(const form& f, std::int64_t index) noexcept {
  return field_at_in<const form, const field>(f, index);
}

std::string full_name(const manifest& m) {
  return m.alien ? std::string(kAlienPrefix) + m.filename : m.filename;
}

bool equal_descriptor(const manifest& a, const manifest& b) noexcept {
  return a.id == b.id && a.created == b.created && a.modified == b.modified &&
         a.integrity == b.integrity && a.source == b.source && a.size == b.size &&
         a.storage_id == b.storage_id && a.version == b.version;
}

bool equal_detection(const detection& a, const detection& b) noexcept {
  return a.captionkind == b.captionkind && a.caption == b.caption &&
         a.variablecaption == b.variablecaption && a.web_ourl == b.web_ourl &&
         a.web_murl == b.web_murl && a.web_qurl == b.web_qurl && a.web_checkurl == b.web_checkurl &&
         a.dlg_tab == b.dlg_tab && a.dlg_class == b.dlg_class && a.emu_pattern == b.emu_pattern &&
         a.names == b.names && a.monitor == b.monitor && a.processname == b.processname &&
         a.commandline == b.commandline;
}

bool equal_field(const field& a, const field& b) noexcept {
  // type, formindex, fieldid, accid, refcount and rfieldindex are not compared.
  if (a.displayname != b.displayname || a.dbname != b.dbname || a.policy != b.policy ||
      a.path != b.path || !(a.value == b.value))
    return false;
  // Only a's rfieldform is tested, so the result can depend on argument order: a with -2 and b
  // with 0 compare equal on the link, but swapped they do not.
  if (a.rfieldform != -2 && (a.rfieldform != b.rfieldform || a.refid != b.refid)) return false;
  return a.rfield == b.rfield && a.useit == b.useit && a.password == b.password &&
         a.submit == b.submit;
}

bool equal_form(const form& a, const form& b) noexcept {
  // The four-iterator std::equal also requires both forms to have the same number of fields.
  return a.fcontext == b.fcontext && equal_detection(a.detection, b.detection) &&
         a.options == b.options &&
         std::equal(a.fields.begin(), a.fields.end(), b.fields.begin(), b.fields.end(), equal_field);
}

bool equal_manifest(const manifest& a, const manifest& b) noexcept {
  // processes, alien, filename, currentform, origin and refstatus take no part.
  return equal_descriptor(a, b) &&
         std::equal(a.forms.begin(), a.forms.end(), b.forms.begin(), b.forms.end(), equal_form);
}

bool descriptor_empty(const manifest& m) noexcept {
  return m.id.empty() && m.created.empty() && m.modified.empty() && m.integrity.empty() &&
         m.source.empty() && m.size.empty() && m.storage_id.empty() && m.version.empty();
}

bool is_empty(const detection& d) noexcept {
  return d.captionkind == 0 && d.caption.empty() && d.variablecaption.empty() &&
         d.web_ourl.empty() && d.web_murl.empty() && d.web_qurl.empty() && d.web_checkurl &&
         d.dlg_tab.empty() && d.dlg_class.empty() && d.emu_pattern.empty() && d.names.empty() &&
         !d.monitor && d.processname.empty() && d.commandline.empty();
}

bool is_empty(const options& o) noexcept {
  // balooncount 3 is its default, so a freshly constructed options counts as empty.
  return o.choosename.empty() && o.sidekick.empty() && o.ownernote.empty() &&
         o.quicklink.empty() && !o.autoprompt && !o.lockfields && o.balooncount == 3 &&
         o.submittype == 0 && o.iconkey.empty() && o.iconlocation.empty() &&
         o.usequicklink == 0 && !o.recheckwindowafterfillin && o.extra.empty() && !o.qlwocred;
}

bool is_default(const fieldvalue& v) noexcept {
  // valuekind is not examined; since onetvalue defaults to false, a freshly constructed fieldvalue
  // is not default here.
  return v.value.empty() && v.choosevalue.empty() && !v.askalways && v.onetvalue;
}

bool is_empty(const field& f) noexcept {
  return f.path.empty() && f.displayname.empty() && f.dbname.empty() && f.policy.empty() &&
         is_default(f.value) && !f.useit && !f.password && !f.submit && f.rfield == 0;
}

bool fields_empty(const form& f) noexcept {
  return std::all_of(f.fields.begin(), f.fields.end(), [](const field& x) { return is_empty(x); });
}

bool is_empty(const form& f) noexcept {
  // These are the fcontext defaults: type 1, name -1, parent -1; a form with no fields passes
  // fields_empty.
  return f.fcontext.type == 1 && f.fcontext.name == -1 && f.fcontext.parent == -1 &&
         is_empty(f.detection) && is_empty(f.options) && fields_empty(f);
}

bool is_empty(const manifest& m) noexcept {
  // A manifest with an empty descriptor and no forms is empty whatever its processes or filename.
  return descriptor_empty(m) &&
         std::all_of(m.forms.begin(), m.forms.end(), [](const form& f) { return is_empty(f); });
}

}  // namespace manifests
