/*
 * Brings a freshly parsed manifest into the shape later code relies on, through a fixed sequence
 * of passes over its forms in normalize_loaded. The passes share only the manifest, but their
 * order matters. Form numbers and field identifiers must be settled before links are resolved,
 * because a resolved link copies its target's form index and identifier. link_targets_t indexes
 * the forms and their first password fields once, so each link resolves by lookup.
 */
#include "manifest/normalize.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "manifest/match_pattern.h"
#include "platform/utf.h"

namespace manifests {

namespace {

// Stars come back from the three caption prefixes the writer produces.
void caption_pattern(detection& d) {
  // The prefixes differ only in their last digit, so at most one matches. A caption with none of
  // them is left as it is, and captionkind is untouched. For example, "[m0]:2:1:Log on" gives kind
  // 1 and a caption of "*" followed by the unescaped rest.
  struct prefix_t {
    std::string_view text;
    int kind;
  };
  static const prefix_t kPrefixes[] = {{"[m0]:2:2:", 2}, {"[m0]:2:1:", 1}, {"[m0]:2:3:", 3}};
  for (const auto& p : kPrefixes) {
    if (!std::string_view(d.caption).starts_with(p.text)) continue;
    d.captionkind = p.kind;
    d.variablecaption = unescape_caption(std::string_view(d.caption).substr(p.text.size()));
    if (p.kind == 2)
      d.caption = d.variablecaption + "*";
    else if (p.kind == 1)
      d.caption = "*" + d.variablecaption;
    else
      d.caption = "*" + d.variablecaption + "*";
    return;
  }
}

void form_role(fcontext& fc, bool first) {
  // A type of 1 or a number of 0 wins over everything else, so a form saying type 1 and number 1
  // still gets {1, 0, -1}. Only when neither role is stated does position decide.
  if (fc.type == 1 || fc.name == 0) {
    fc = {1, 0, -1};
  } else if (fc.type == 2 || fc.name == 1) {
    fc.type = 2;
    fc.name = 1;
    if (fc.parent == -1) fc.parent = 0;
  } else {
    fc = first ? fcontext{1, 0, -1} : fcontext{2, 1, 0};
  }
}

void value_kind(fieldvalue& v) {
  // A non-empty value decides first, then onetvalue, then askalways; a field with none of these
  // gets kind 1.
  if (!v.value.empty())
    v.valuekind = 0;
  else if (v.onetvalue)
    v.valuekind = 3;
  else if (v.askalways)
    v.valuekind = 2;
  else
    v.valuekind = 1;
}

void url_check(detection& d, bool alien) {
  if (d.web_murl.empty()) {
    d.web_checkurl = false;
  } else if (!d.web_checkurl) {
    d.web_checkurl =
        !alien || parse_match_pattern(platform::utf8_to_utf16(d.web_murl)).mode != 0;
  }
}

// Forms by number, and each form's first password field, looked up once for all links: a
// manifest may hold many forms and many links, and a walk over the forms for every link would
// make loading it take time in the square of its size.
class link_targets_t {
 public:
  // Holds pointers into m.forms and their fields, so it must be built after every form and field
  // exists and used only while neither vector grows.
  explicit link_targets_t(manifest& m) {
    first_password_.reserve(m.forms.size());
    for (form& f : m.forms) {
      // find_form semantics: the first form of a number wins; -1 names no form.
      if (f.fcontext.name != -1) by_number_.emplace(f.fcontext.name, &f);
      auto it = std::find_if(f.fields.begin(), f.fields.end(), [](const field& x) { return x.password; });
      first_password_.emplace(&f, it == f.fields.end() ? nullptr : &*it);
    }
  }
  form* find(std::int32_t number) const {
    auto it = by_number_.find(number);
    return it == by_number_.end() ? nullptr : it->second;
  }
  field* first_password(const form& f) const { return first_password_.at(&f); }

 private:
  std::unordered_map<std::int32_t, form*> by_number_;
  std::unordered_map<const form*, field*> first_password_;
};

void resolve_link(manifest& m, const link_targets_t& targets, field& f) {
  // Form -2 opts out. A field with an index, or with rfield set and no form, links into form 0 by
  // default; any other field has no link and is left alone.
  if (f.rfieldform == -2) return;
  if (f.rfieldindex != -1) {
    if (f.rfieldform == -1) f.rfieldform = 0;
  } else if (f.rfield != 0 && f.rfieldform == -1) {
    f.rfieldform = 0;
  } else {
    return;
  }
  field* target = nullptr;
  if (form* owner = targets.find(f.rfieldform)) {
    target = field_at(*owner, f.rfieldindex);
    if (!target) target = targets.first_password(*owner);
  }
  if (!target) {
    // An unresolvable link marks the whole manifest and keeps the form number as defaulted above.
    m.refstatus = 2;
    return;
  }
  f.rfieldform = target->formindex;
  f.refid = target->fieldid;
  ++target->refcount;
}

void quicklink_use(form& f) {
  options& o = f.options;
  const detection& d = f.detection;
  if (o.usequicklink != 0) return;
  if (!d.web_ourl.empty())
    o.usequicklink = d.web_qurl.empty() ? 2 : 1;
  else
    o.usequicklink = d.processname.empty() ? 2 : 1;
}

}  // namespace

void assign_field_ids(form& f) {
  std::int64_t largest = -1;
  for (const field& x : f.fields)
    if (x.fieldid != -1) largest = std::max<std::int64_t>(largest, x.fieldid);
  // 64-bit so that a large form number cannot overflow; ids wrap like the 32-bit members.
  std::int64_t next = std::max<std::int64_t>(std::int64_t(f.fcontext.name) * 65536, largest + 1);
  for (field& x : f.fields) {
    x.formindex = f.fcontext.name;
    if (x.fieldid == -1) x.fieldid = static_cast<std::int32_t>(static_cast<std::uint32_t>(next++));
  }
}

void normalize_loaded(manifest& m, bool alien) {
  for (form& f : m.forms) caption_pattern(f.detection);
  // Only the first two forms get roles. This runs before assign_field_ids and the link lookup,
  // which both take fcontext.name as the form number.
  for (std::size_t i = 0; i < m.forms.size() && i < 2; ++i) form_role(m.forms[i].fcontext, i == 0);
  for (form& f : m.forms)
    for (field& x : f.fields) value_kind(x.value);
  for (form& f : m.forms) {
    detection& d = f.detection;
    if (d.web_ourl.empty() && !d.web_murl.empty()) {
      d.web_ourl = d.web_murl;
      d.ourl_from_murl = true;
    }
  }
  for (form& f : m.forms) url_check(f.detection, alien);
  for (form& f : m.forms) assign_field_ids(f);
  const link_targets_t targets(m);
  for (form& f : m.forms)
    for (field& x : f.fields) resolve_link(m, targets, x);
  for (form& f : m.forms) quicklink_use(f);
  m.origin = 0;
}

}  // namespace manifests
