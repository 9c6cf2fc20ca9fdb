/*
 * Converts message records to and from CInMemStorage trees. Encoders write each field under a
 * fixed name, with the call header, the manifest profile ID and the fill-in data in named
 * sub-sections. Decoders read through the storage's get_* calls, which leave a field untouched
 * when its entry is missing, so a record's defaults survive. Window handles travel as 32-bit
 * integers. Decoding a data notice takes the longest path: its profile items come from an array of
 * sections, each starting from the item before it, and their text bytes are counted against a
 * budget before anything is copied.
 */
#include "agent/storage/message_codec.h"

namespace ffactions {

using serialization::fake_memblock_t;
using serialization::StorageNamed::InMemStorageSpace::CSSection;

// Keeps only the low 32 bits by going through uint32_t, then reinterprets them as signed; a handle
// whose low word is 0xFFFFFFFE travels as -2.
std::int32_t window_to_int(window_handle_t w) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(w));
}

// Widening through intptr_t sign-extends, so -2 comes back with every high bit set, not as
// 0xFFFFFFFE.
window_handle_t window_from_int(std::int32_t v) noexcept {
  return static_cast<window_handle_t>(static_cast<std::intptr_t>(v));
}

// The view borrows the caller's bytes without copying, so the span must stay valid for the whole
// parse; only the parse's error is returned, not the byte count.
read_error read_block(std::span<const std::uint8_t> block, CInMemStorage& out) noexcept {
  fake_memblock_t view(block);
  read_error why = read_error::none;
  out.parse(view, &why);
  return why;
}

namespace {

// Encoders write into a fresh storage under constant, distinct names: a set can neither meet a
// null name nor a name that holds a section or an array, and a failed allocation throws. That
// is why their results are not looked at.

// A window handle field: the 32-bit reading rules apply to its travelling form.
void get_window(const CInMemStorage& in, const char* name, window_handle_t& w, const CSSection* s) {
  // Starts from the current handle so that a missing entry leaves w unchanged, and a value shorter
  // than 4 bytes overwrites only the low bytes of v.
  std::int32_t v = window_to_int(w);
  if (in.get_int(name, v, s)) w = window_from_int(v);
}

void put_call_header(CInMemStorage& out, std::uint32_t request_id, window_handle_t target,
                     window_handle_t active) {
  auto header = out.get_section("callheader", true);
  (void)out.set_int("requestID", static_cast<std::int32_t>(request_id), header.get());
  (void)out.set_int("targetwnd", window_to_int(target), header.get());
  (void)out.set_int("activewnd", window_to_int(active), header.get());
}

void get_call_header(const CInMemStorage& in, std::uint32_t& request_id, window_handle_t& target,
                     window_handle_t& active) {
  // Without a "callheader" section, all three outputs keep their values.
  auto header = in.find_section("callheader");
  if (!header) return;
  in.get_int("requestID", request_id, header.get());
  get_window(in, "targetwnd", target, header.get());
  get_window(in, "activewnd", active, header.get());
}

void put_manifest_profile_id(CInMemStorage& out, const agent_request_t& r) {
  auto id = out.get_section("manifestprofileID", true);
  (void)out.set_wide("manifestfilename", r.manifest_name, id.get());
  (void)out.set_int("currentformindex", r.current_form, id.get());
  (void)out.set_int("profileindex", r.profile_index, id.get());
}

void put_profile_item(CInMemStorage& out, const profile_item_t& item, CSSection* s) {
  (void)out.set_int("value_op", item.value_op, s);
  (void)out.set_int("displayname_op", item.displayname_op, s);
  (void)out.set_wide("displayname", item.displayname, s);
  (void)out.set_wide("value", item.value.view(), s);
  (void)out.set_narrow("dbname", item.dbname, s);
  (void)out.set_int("memid", item.memid, s);
}

// The item a section starts from: the numbers of the item before it, and those of its texts
// the section does not hold itself (the section's own are read over it, not copied twice).
profile_item_t inherit(const CInMemStorage& in, const profile_item_t& before, const CSSection* s) {
  // The numeric fields are always carried over; the texts are copied only when the section will
  // not overwrite them, which avoids copying a text twice.
  profile_item_t item;
  item.value_op = before.value_op;
  item.displayname_op = before.displayname_op;
  item.memid = before.memid;
  if (!in.find_value("displayname", s)) item.displayname = before.displayname;
  // Builds a fresh wiping holder from the view, so the inherited credential is never held in a
  // plain string.
  if (!in.find_value("value", s)) item.value = platform::secret_u16_t(before.value.view());
  if (!in.find_value("dbname", s)) item.dbname = before.dbname;
  return item;
}

// The text bytes inherit() would copy, before anything is copied.
std::size_t inherited_bytes(const CInMemStorage& in, const profile_item_t& before, const CSSection* s) {
  // Counts wide text at two bytes per unit and narrow text at one: an inherited displayname of 10
  // units adds 20.
  std::size_t n = 0;
  if (!in.find_value("displayname", s)) n += 2 * before.displayname.size();
  if (!in.find_value("value", s)) n += 2 * before.value.view().size();
  if (!in.find_value("dbname", s)) n += before.dbname.size();
  return n;
}

// The bytes of the texts a section holds itself.
std::size_t own_text_bytes(const CInMemStorage& in, const CSSection* s) {
  // Uses the full stored size of each value block, not the length of the decoded text.
  std::size_t n = 0;
  for (const char* name : {"displayname", "value", "dbname"})
    if (auto v = in.find_value(name, s)) n += v->block().size();
  return n;
}

void get_profile_item(const CInMemStorage& in, profile_item_t& item, const CSSection* s) {
  // Reads over the inherited item; each entry the section lacks keeps its inherited value.
  in.get_int("value_op", item.value_op, s);
  in.get_int("displayname_op", item.displayname_op, s);
  in.get_wide("displayname", item.displayname, s);
  // Picks the secret overload, which reads straight into the wiping holder.
  in.get_wide("value", item.value, s);
  in.get_narrow("dbname", item.dbname, s);
  in.get_int("memid", item.memid, s);
}

}  // namespace

// --- Notices -------------------------------------------------------------------------------

void encode(const aborted_notice_t& r, CInMemStorage& out) {
  (void)out.set_int("requestID", static_cast<std::int32_t>(r.request_id));
}

void encode(const version_notice_t& r, CInMemStorage& out) { (void)out.set_int("version", r.version); }

void encode(const highlight_notice_t& r, CInMemStorage& out) {
  (void)out.set_int("requestID", static_cast<std::int32_t>(r.request_id));
  (void)out.set_int("accID", r.acc_id);
  (void)out.set_int("highlightagent", r.highlight_agent);
}

void encode(const data_notice_t& r, CInMemStorage& out) {
  (void)out.set_int("requestID", static_cast<std::int32_t>(r.request_id));
  (void)out.set_wide("manifestasstring", r.manifest_xml);
  (void)out.set_flag("ischangepasswordprofile", r.is_change_password_profile);
  auto data = out.get_section("datatofillin", true);
  const fillin_data_t& d = r.data;
  (void)out.set_int("operation", d.operation, data.get());
  (void)out.set_int("profileindex", d.profile_index, data.get());
  (void)out.set_wide("profilename", d.profile_name, data.get());
  (void)out.set_wide("qlinkname", d.qlink_name, data.get());
  (void)out.set_int("submitprofile", d.submit_profile, data.get());
  (void)out.set_narrow("updatedate", d.update_date, data.get());
  (void)out.set_int("formindex", d.form_index, data.get());
  (void)out.set_flag("qlwocred", d.qlwocred, data.get());
  auto items = out.get_sections_array("profileitems", true, data.get());
  for (const profile_item_t& item : d.items) put_profile_item(out, item, items->append().get());
}

void decode(const CInMemStorage& in, aborted_notice_t& r) { in.get_int("requestID", r.request_id); }

// Returns whether "version" was read; on false the record keeps its initial value.
bool decode(const CInMemStorage& in, version_notice_t& r) { return in.get_int("version", r.version); }

void decode(const CInMemStorage& in, highlight_notice_t& r) {
  in.get_int("requestID", r.request_id);
  in.get_int("accID", r.acc_id);
  in.get_int("highlightagent", r.highlight_agent);
}

const char* decode_error_text(decode_error e) noexcept {
  // Every enumerator has a case; the fallback handles values cast in from outside the enumeration.
  switch (e) {
    case decode_error::none: return "complete";
    case decode_error::too_many_items: return "too many profile items";
    case decode_error::too_large: return "profile items larger than the block allows";
  }
  return "unknown";
}

// The budget grows with the block: a root encoding to 1000 bytes allows 4 * 1000 + 65536 = 69536
// text bytes.
std::size_t profile_text_budget(const CInMemStorage& in) noexcept {
  // A small allowance lets a short notice inherit a few texts from section to section.
  constexpr std::size_t kMultiple = 4;
  constexpr std::size_t kAllowance = 64 * 1024;
  return kMultiple * in.root().encoded_size() + kAllowance;
}

decode_error decode(const CInMemStorage& in, data_notice_t& r) {
  // The top-level fields are decoded first, so they are set even when the items are later refused.
  in.get_int("requestID", r.request_id);
  in.get_wide("manifestasstring", r.manifest_xml);
  in.get_flag("ischangepasswordprofile", r.is_change_password_profile);
  auto data = in.find_section("datatofillin");
  // Without "datatofillin", d stays exactly as it was and this counts as success.
  if (!data) return decode_error::none;
  fillin_data_t& d = r.data;
  in.get_int("operation", d.operation, data.get());
  in.get_int("profileindex", d.profile_index, data.get());
  in.get_wide("profilename", d.profile_name, data.get());
  in.get_wide("qlinkname", d.qlink_name, data.get());
  in.get_int("submitprofile", d.submit_profile, data.get());
  in.get_narrow("updatedate", d.update_date, data.get());
  in.get_int("formindex", d.form_index, data.get());
  in.get_flag("qlwocred", d.qlwocred, data.get());
  std::vector<std::shared_ptr<const CSSection>> sections;
  // An absent or empty "profileitems", or one that is not an array of sections, is not an error;
  // there are simply no items.
  if (!in.read_sections("profileitems", sections, data.get())) return decode_error::none;
  // This check comes before the budget and the reserve, so the reserve never asks for more than
  // max_profile_items entries.
  if (sections.size() > max_profile_items) return decode_error::too_many_items;
  const std::size_t budget = profile_text_budget(in);
  std::size_t used = 0;
  std::vector<profile_item_t> items;
  items.reserve(sections.size());  // at most max_profile_items
  // The count accumulates over all sections. Three sections each holding 100 bytes of their own
  // text, plus 20 inherited bytes for each of the last two, reach 340.
  for (const auto& s : sections) {
    // Counted before anything is copied: a refused block never gets its copies made.
    used += own_text_bytes(in, s.get());
    if (!items.empty()) used += inherited_bytes(in, items.back(), s.get());
    // Returning here leaves d.items unchanged, because the items decoded so far are merged only
    // after the loop.
    if (used > budget) return decode_error::too_large;
    // The first item starts from profile_item_t defaults, such as memid -1; each later one starts
    // from the last item pushed.
    profile_item_t item = items.empty() ? profile_item_t{} : inherit(in, items.back(), s.get());
    get_profile_item(in, item, s.get());
    items.push_back(std::move(item));
  }
  // Items a caller already placed in d.items are kept, and the new ones are appended after them;
  // an empty list simply takes the whole vector.
  if (d.items.empty()) {
    d.items = std::move(items);
  } else {
    for (profile_item_t& item : items) d.items.push_back(std::move(item));
  }
  return decode_error::none;
}

// --- Requests ------------------------------------------------------------------------------

void encode_fillin_request(const agent_request_t& r, CInMemStorage& out) {
  // Code 1 writes no "operation"; only the profile operation (code 3) puts one at the root.
  put_call_header(out, r.request_id, r.target_window, r.active_window);
  put_manifest_profile_id(out, r);
}

void encode_create_manifest(const training_request_t& r, CInMemStorage& out) {
  put_call_header(out, r.request_id, r.target_window, r.active_window);
  (void)out.set_narrow("domainmanifestnames", r.domain_manifest_names);
  (void)out.set_narrow("newmanifestasstring", r.new_manifest_xml);
}

void encode_profile_operation(const agent_request_t& r, CInMemStorage& out) {
  put_call_header(out, r.request_id, r.target_window, r.active_window);
  (void)out.set_int("operation", r.operation);
  put_manifest_profile_id(out, r);
}

void encode_change_password(const training_request_t& r, CInMemStorage& out) {
  put_call_header(out, r.request_id, r.target_window, r.active_window);
  (void)out.set_narrow("domainmanifestnames", r.domain_manifest_names);
}

void encode(const highlight_rect_t& r, CInMemStorage& out) {
  (void)out.set_rect("accIDrect", r.rect);
  (void)out.set_int("highlightagent", r.highlight_agent);
}

void encode(const reply_window_t& r, CInMemStorage& out) {
  (void)out.set_int("replytowindow", window_to_int(r.reply_to_window));
}

// "operation" is read at the root whatever the code, so a code-1 block leaves it at its default.
void decode(const CInMemStorage& in, agent_request_t& r) {
  get_call_header(in, r.request_id, r.target_window, r.active_window);
  in.get_int("operation", r.operation);
  // Without "manifestprofileID", the manifest name, form index and profile index keep their
  // values.
  auto id = in.find_section("manifestprofileID");
  if (!id) return;
  in.get_wide("manifestfilename", r.manifest_name, id.get());
  in.get_int("currentformindex", r.current_form, id.get());
  in.get_int("profileindex", r.profile_index, id.get());
}

void decode(const CInMemStorage& in, training_request_t& r) {
  get_call_header(in, r.request_id, r.target_window, r.active_window);
  in.get_narrow("domainmanifestnames", r.domain_manifest_names);
  in.get_narrow("newmanifestasstring", r.new_manifest_xml);
}

void decode(const CInMemStorage& in, highlight_rect_t& r) {
  in.get_rect("accIDrect", r.rect);
  in.get_int("highlightagent", r.highlight_agent);
}

void decode(const CInMemStorage& in, reply_window_t& r) {
  // A null section reads "replytowindow" from the root.
  get_window(in, "replytowindow", r.reply_to_window, nullptr);
}

}  // namespace ffactions
