/*
 * Maps attribute names read from a manifest onto the members of its parts: descriptor, form
 * context, detection, options and fields. Each part has one name-to-setter table, and dispatch
 * searches it in order. Setters convert text with the shared rules defined here: flag_value,
 * number_value, percent decoding and the field-type words. Options attributes with no table entry
 * are kept as extra lines in order of first arrival, and flag words turn into bits of a flags word
 * and back. A process-wide atomic counter tallies the calls to extra_lines_t::set.
 */
#include "manifest/attribute_tables.h"

#include <atomic>
#include <climits>
#include <string>

#include "manifest/percent_codec.h"

namespace manifests {

namespace {

template <class T>
struct entry_t {
  std::string_view name;
  void (*apply)(T&, std::string_view);
};

// A linear search in which the first entry with the exact name wins; an unknown name changes
// nothing and returns false.
template <class T, std::size_t N>
bool dispatch(const entry_t<T> (&table)[N], T& target, std::string_view name, std::string_view value) {
  for (const auto& e : table) {
    if (e.name == name) {
      e.apply(target, value);
      return true;
    }
  }
  return false;
}

#define QV_TEXT(T, member) [](T& t, std::string_view v) { t.member.assign(v); }
#define QV_FLAG(T, member) [](T& t, std::string_view v) { t.member = flag_value(v); }
#define QV_NUMBER(T, member) [](T& t, std::string_view v) { t.member = number_value(v); }
#define QV_DECODED(T, member) [](T& t, std::string_view v) { t.member = percent_decode(v); }

// The "_ext" entry assigns unconditionally while the plain one only fills an empty member, so a
// non-empty "_ext" value wins whichever of the two arrives first; names and path below are paired
// the same way.
const entry_t<manifest> kDescriptor[] = {
    {"id", QV_TEXT(manifest, id)},
    {"created", QV_TEXT(manifest, created)},
    {"modified", QV_TEXT(manifest, modified)},
    {"source", QV_TEXT(manifest, source)},
    {"size", QV_TEXT(manifest, size)},
    {"storage_id", QV_TEXT(manifest, storage_id)},
    {"version", QV_TEXT(manifest, version)},
    {"integrity_ext", QV_TEXT(manifest, integrity)},
    {"integrity", [](manifest& m, std::string_view v) { if (m.integrity.empty()) m.integrity.assign(v); }},
};

// For type, an empty value gives 1, "pchange" gives 2, and anything else gives 0.
const entry_t<fcontext> kFcontext[] = {
    {"type", [](fcontext& f, std::string_view v) { f.type = v.empty() ? 1 : v == "pchange" ? 2 : 0; }},
    {"name", QV_NUMBER(fcontext, name)},
    {"parent", QV_NUMBER(fcontext, parent)},
};

const entry_t<detection> kDetection[] = {
    {"caption", QV_TEXT(detection, caption)},
    {"variablecaption", QV_TEXT(detection, variablecaption)},
    {"web_ourl", QV_TEXT(detection, web_ourl)},
    {"web_murl", QV_TEXT(detection, web_murl)},
    {"web_qurl", QV_TEXT(detection, web_qurl)},
    {"web_checkurl", QV_FLAG(detection, web_checkurl)},
    {"dlg_tab", QV_TEXT(detection, dlg_tab)},
    {"dlg_class", QV_TEXT(detection, dlg_class)},
    {"emu_pattern", QV_TEXT(detection, emu_pattern)},
    {"names_ext", QV_DECODED(detection, names)},
    {"names", [](detection& d, std::string_view v) { if (d.names.empty()) d.names = percent_decode(v); }},
    {"monitor", QV_FLAG(detection, monitor)},
    {"processname", QV_DECODED(detection, processname)},
    {"commandline", QV_DECODED(detection, commandline)},
};

const entry_t<options> kOptions[] = {
    {"choosename", QV_TEXT(options, choosename)},
    {"sidekick", QV_TEXT(options, sidekick)},
    {"ownernote", QV_TEXT(options, ownernote)},
    {"quicklink", QV_TEXT(options, quicklink)},
    {"balooncount", QV_NUMBER(options, balooncount)},
    {"autoprompt", QV_FLAG(options, autoprompt)},
    {"lockfields", QV_FLAG(options, lockfields)},
    {"submittype", [](options& o, std::string_view v) { o.submittype = v == "dosubmit" ? 1 : v == "nosubmit" ? 2 : 0; }},
    {"iconkey", QV_TEXT(options, iconkey)},
    {"iconlocation", QV_TEXT(options, iconlocation)},
    {"usequicklink", [](options& o, std::string_view v) {
       o.usequicklink = (v == "1" || v == "usequicklink") ? 1 : (v == "2" || v == "dontusequicklink") ? 2 : 0;
     }},
    {"recheckwindowafterfillin", QV_FLAG(options, recheckwindowafterfillin)},
    {"qlwocred", QV_FLAG(options, qlwocred)},
};

const entry_t<field> kField[] = {
    {"type", [](field& f, std::string_view v) { f.type = field_type_of(v); }},
    {"displayname", QV_TEXT(field, displayname)},
    {"path_ext", QV_TEXT(field, path)},
    {"path", [](field& f, std::string_view v) { if (f.path.empty()) f.path.assign(v); }},
    {"dbname", QV_TEXT(field, dbname)},
    {"policy", QV_TEXT(field, policy)},
    {"value", QV_DECODED(field, value.value)},
    {"choosevalue", QV_DECODED(field, value.choosevalue)},
    {"rfield", [](field& f, std::string_view v) { f.rfield = v == "in" ? 1 : v == "out" ? 2 : 0; }},
    {"rfieldform", QV_NUMBER(field, rfieldform)},
    {"rfieldindex", QV_NUMBER(field, rfieldindex)},
    {"askalways", QV_FLAG(field, value.askalways)},
    {"onetvalue", QV_FLAG(field, value.onetvalue)},
    {"password", QV_FLAG(field, password)},
    {"submit", QV_FLAG(field, submit)},
    {"useit", QV_FLAG(field, useit)},
    {"accid", QV_NUMBER(field, accid)},
};

#undef QV_TEXT
#undef QV_FLAG
#undef QV_NUMBER
#undef QV_DECODED

// Field types are numbered from 1 in this order, so "edit" is 1 and "text" is 7; 0 stands for an
// unknown word.
const char* const kFieldTypes[] = {"edit", "button", "list", "combo", "check", "radio", "text"};

struct flag_word_t {
  std::string_view word;
  std::uint32_t bit;
};
const flag_word_t kFlagWords[] = {
    {"skip", pf_skip},           {"nocom", pf_nocom},         {"noacc", pf_noacc},
    {"first", pf_first},         {"dialog", pf_dialog},       {"edit", pf_edit},
    {"protected", pf_protected}, {"button", pf_button},       {"nochildren", pf_nochildren},
    {"runtimer", pf_runtimer},   {"iesframe", pf_iesframe},   {"forceload", pf_forceload},
};

// Relaxed ordering is enough because the counter is only read as a total; no other data is
// published through it.
std::atomic<std::uint64_t> g_extra_comparisons{0};

}  // namespace

std::uint64_t extra_name_comparisons() noexcept { return g_extra_comparisons.load(std::memory_order_relaxed); }
void count_extra_comparisons(std::uint64_t n) noexcept { g_extra_comparisons.fetch_add(n, std::memory_order_relaxed); }

void extra_lines_t::set(std::string_view name, std::string_view value) {
  std::string line;
  line.reserve(name.size() + 1 + value.size());
  line.append(name).push_back('=');
  // Each '\n' becomes a space, so every name keeps exactly one line in text().
  for (char c : value) line.push_back(c == '\n' ? ' ' : c);
  count_extra_comparisons(1);
  // A repeated name keeps its first position and has its line replaced, so setting a=1, b=2, a=3
  // gives the text "a=3\nb=2".
  auto [it, fresh] = index_.try_emplace(std::string(name), lines_.size());
  if (fresh) lines_.push_back(std::move(line));
  else lines_[it->second] = std::move(line);
}

std::string extra_lines_t::text() const {
  std::size_t n = 0;
  // One byte per line is reserved for its separator, one more than the joined text needs.
  for (const auto& line : lines_) n += line.size() + 1;
  std::string out;
  out.reserve(n);
  for (const auto& line : lines_) {
    if (!out.empty()) out.push_back('\n');
    out += line;
  }
  return out;
}

// Only the exact text "1" is true; "true", "01" and " 1" are all false.
bool flag_value(std::string_view v) noexcept { return v == "1"; }

std::int32_t number_value(std::string_view v) noexcept {
  std::size_t i = 0;
  while (i < v.size() && (v[i] == ' ' || (v[i] >= '\t' && v[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  if (i >= v.size() || v[i] < '0' || v[i] > '9') return 0;
  std::int64_t value = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    value = value * 10 + (v[i] - '0');
    // Digits stop being added once the value passes INT32_MAX + 1, so the 64-bit value cannot
    // overflow however long the text is. For example, "-2147483648" reaches 2147483648, is negated
    // and returns INT32_MIN, while "99999999999" stops at 9999999999 and is clamped to INT32_MAX.
    if (value > std::int64_t(INT32_MAX) + 1) break;  // out of range: clamped below
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

const char* field_type_word(std::int32_t type) noexcept {
  // Example: type 4 gives "combo", while 0, 8 or any negative type gives null.
  return (type >= 1 && type <= 7) ? kFieldTypes[type - 1] : nullptr;
}

std::int32_t field_type_of(std::string_view word) noexcept {
  for (std::int32_t i = 0; i < 7; ++i)
    if (word == kFieldTypes[i]) return i + 1;
  return 0;
}

bool is_options_member(std::string_view name) noexcept {
  for (const auto& e : kOptions)
    if (e.name == name) return true;
  return false;
}

void apply_descriptor_attribute(manifest& m, std::string_view name, std::string_view value) {
  dispatch(kDescriptor, m, name, value);
}
void apply_fcontext_attribute(fcontext& fc, std::string_view name, std::string_view value) {
  dispatch(kFcontext, fc, name, value);
}
void apply_detection_attribute(detection& d, std::string_view name, std::string_view value) {
  dispatch(kDetection, d, name, value);
}
void apply_options_attribute(options& o, extra_lines_t& extra, std::string_view name, std::string_view value) {
  // A name that no options entry takes is kept as an extra line rather than dropped.
  if (!dispatch(kOptions, o, name, value)) extra.set(name, value);
}
void apply_field_attribute(field& f, std::string_view name, std::string_view value) {
  dispatch(kField, f, name, value);
}

void apply_flag_word(std::uint32_t& flags, std::string_view word) noexcept {
  bool clear = false;
  // A leading "-" clears the bit, and "+" or no sign sets it, so "-skip" clears pf_skip; a word
  // not in the table, including an empty one, leaves the flags unchanged.
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
    clear = word[0] == '-';
    word.remove_prefix(1);
  }
  for (const auto& w : kFlagWords) {
    if (w.word == word) {
      if (clear)
        flags &= ~w.bit;
      else
        flags |= w.bit;
      return;
    }
  }
}

std::vector<std::string_view> flag_words(std::uint32_t flags) {
  std::vector<std::string_view> words;
  // Words come out in table order, not in the order they were applied, and bits with no word are
  // left out.
  for (const auto& w : kFlagWords)
    if (flags & w.bit) words.push_back(w.word);
  return words;
}

}  // namespace manifests
