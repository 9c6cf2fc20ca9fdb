/*
 * Turns a page's collected controls into the ordered JSON records that the controls command
 * prints. controls_json walks the controls in collection order and calls control_json on each with
 * the collection's own key table, so each key decodes against the same table printed under
 * "keyTable". A password control's value is never put in a record: it is replaced by a summary of
 * its length, read through read_password.
 */
#include "qvfflab/page_json.h"

#include "include_extension/controls/ControlKey.h"
#include "include_extension/controls/ControlKind.h"
#include "platform/secret.h"
#include "platform/utf.h"

using qvext::controls::ffcontrol;
using qvext::controls::ffcontrols;
using qvext::controls::key_table_t;

using qvext::controls::decode_key;

using qvext::controls::key_record_t;
using qvext::controls::kind_name;
using qvext::dom::dom_rect_t;

namespace qvfflab {

using nlohmann::ordered_json;

namespace {

// What the lab shows for a password field: never its text, only how long it is.
std::string password_summary(const ffcontrol& c) {
  platform::secret_u16_t text;
  // An unreadable password gives a fixed text instead of failing the whole record.
  if (NS_FAILED(c.read_password(text))) return "(password, unreadable)";
  const std::size_t n = text.view().size();
  return "(password, " + std::to_string(n) + " characters)";
}

}  // namespace

ordered_json control_json(const ffcontrol& c, const key_table_t& table, std::size_t index) {
  key_record_t k = decode_key(c.key, &table);
  ordered_json j;
  j["index"] = index;
  j["type"] = c.type;
  j["kind"] = kind_name(c.type);
  j["key"] = c.key;
  j["decoded"] = {{"version", k.version}, {"c1", k.c1}, {"c2", k.c2}, {"c3", k.c3}, {"c4", k.c4}};
  j["formName"] = c.form_name;
  j["frameUrl"] = c.frame_url;
  j["label"] = c.label;
  // Only the password kind is summarized; every other kind shows its stored value.
  j["value"] = c.type == qvext::controls::kind_psw ? password_summary(c) : c.value;
  j["options"] = c.options;
  j["name"] = platform::utf16_to_utf8(c.name);
  j["id"] = platform::utf16_to_utf8(c.id);
  j["visible"] = c.isVisible();
  dom_rect_t r;
  // The rectangle is [left, top, right, bottom]. Only a result of exactly NS_OK counts, and any
  // other status gives null.
  if (c.getRect(r) == NS_OK) j["rect"] = {r.left, r.top, r.right, r.bottom};
  else j["rect"] = nullptr;
  return j;
}

ordered_json controls_json(const ffcontrols& controls) {
  ordered_json list = ordered_json::array();
  // The index passed is the control's position in controls(), matching the "index" key.
  for (std::size_t i = 0; i < controls.count(); ++i)
    list.push_back(control_json(controls.controls()[i], controls.key_table(), i));
  ordered_json out;
  out["passwordFields"] = controls.password_field_count();
  out["keyTable"] = controls.key_table().texts();
  out["controls"] = std::move(list);
  return out;
}

}  // namespace qvfflab
