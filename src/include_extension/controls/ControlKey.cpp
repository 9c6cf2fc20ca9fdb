#include "include_extension/controls/ControlKey.h"

#include <algorithm>

#include "tracecore/levels.h"
#include "platform/utf.h"
#include "tracecore/trace.h"

namespace qvext::controls {

namespace {

std::string fold_dots(std::string_view part) {
  std::string out(part);
  for (char& c : out)
    if (c == '.') c = '_';
  return out;
}

// Lower-case hexadecimal digits of value, as "%zx" writes them.
void append_hex(std::string& out, std::size_t value) {
  char buf[2 * sizeof(std::size_t)];
  char* end = buf + sizeof buf;
  char* p = end;
  do {
    *--p = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  out.append(p, std::size_t(end - p));
}

std::string hex(std::size_t value) {
  std::string out;
  append_hex(out, value);
  return out;
}

// A whole component read as a hexadecimal number; nothing for an empty, malformed or
// oversized text.
std::optional<std::size_t> parse_hex(std::string_view text) {
  if (text.empty() || text.size() > 15) return std::nullopt;
  std::size_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * 16 + std::size_t(d);
  }
  return v;
}

// Whether the character at pos is escaped: preceded by an odd number of backslashes.
bool escaped(std::string_view text, std::size_t pos) {
  std::size_t n = 0;
  while (pos > n && text[pos - n - 1] == '\\') ++n;
  return n % 2 == 1;
}

// Splits at every separator that is not escaped (with escapes honoured) or at every one.
std::vector<std::string_view> split(std::string_view text, char sep, bool honour_escapes) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == sep && !(honour_escapes && escaped(text, i))) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Part n of text split as split() splits it, without building the list; none when text has
// fewer parts.
std::optional<std::string_view> part_at(std::string_view text, char sep, std::size_t n, bool honour_escapes) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == sep && !(honour_escapes && escaped(text, i))) {
      if (n == 0) return text.substr(start, i - start);
      --n;
      start = i + 1;
    }
  }
  if (n == 0) return text.substr(start);
  return std::nullopt;
}

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  for (char c : text) {
    if (c == '.' || c == '[') out += '\\';
    out += c;
  }
  return out;
}

// A backslash is dropped unless the character after it is a backslash too.
std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && !(i + 1 < text.size() && text[i + 1] == '\\')) continue;
    out += text[i];
  }
  return out;
}

std::string decode_component(std::string_view text, const key_table_t* table) {
  if (!table) return unescape(text);
  auto index = parse_hex(text);
  if (!index) return {};
  const std::optional<std::string_view> s = table->at(*index);
  return s ? std::string(*s) : std::string();
}

std::string encode_component(std::string_view text, key_table_t* table) {
  if (text.empty()) return {};
  if (!table) return escape(text);
  return hex(table->intern(text));
}

}  // namespace

key_record_t key_record_t::for_control(std::string_view form, std::string_view id, std::string_view name) {
  key_record_t r;
  if (id.empty() && name.empty()) return r;  // version 0: no key
  r.version = kKeyVersion;
  r.c1 = fold_dots(form) + "." + fold_dots(id) + "." + fold_dots(name);
  r.c2 = std::string(form);
  return r;
}

namespace {

// Escapes of a key-table entry inside detection names: ":" separates entries, so an entry
// holding one (frameworks build ids such as "j_id0:login:user") would otherwise split in two
// and shift every later index. "^" is escaped too, so that a literal "^2dot;" survives.
constexpr std::string_view kEscapedCaret = "^up;";
constexpr std::string_view kEscapedColon = "^2dot;";

void append_escaped_entry(std::string& out, std::string_view entry) {
  for (char c : entry) {
    if (c == '^')
      out += kEscapedCaret;
    else if (c == ':')
      out += kEscapedColon;
    else
      out.push_back(c);
  }
}

// Undoes append_escaped_entry; any other "^" stays as it is, so names stored without escapes
// read exactly as they were written.
std::string unescape_entry(std::string_view part) {
  if (part.find('^') == std::string_view::npos) return std::string(part);
  std::string out;
  out.reserve(part.size());
  for (std::size_t i = 0; i < part.size();) {
    std::string_view rest = part.substr(i);
    if (rest.starts_with(kEscapedCaret)) {
      out.push_back('^');
      i += kEscapedCaret.size();
    } else if (rest.starts_with(kEscapedColon)) {
      out.push_back(':');
      i += kEscapedColon.size();
    } else {
      out.push_back(part[i++]);
    }
  }
  return out;
}

}  // namespace

key_table_t key_table_t::from_names(std::string_view names) {
  key_table_t t;
  if (names.empty()) return t;
  const std::vector<std::string_view> parts = split(names, ':', false);
  t.reserve(parts.size(), names.size());
  for (std::string_view part : parts) {
    const std::string text = unescape_entry(part);
    t.append(text, hash_of(text));
  }
  return t;
}

std::string key_table_t::to_names() const {
  std::string out;
  for (std::size_t i = 0; i < size(); ++i) {
    if (i) out += ':';
    append_escaped_entry(out, text(i));
  }
  return out;
}

std::vector<std::string> key_table_t::texts() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) out.emplace_back(text(i));
  return out;
}

std::string join_key_names(const key_table_t& table) { return table.to_names(); }

key_table_t split_key_names(std::string_view names) { return key_table_t::from_names(names); }

std::uint32_t key_table_t::hash_of(std::string_view text) noexcept {
  return std::uint32_t(std::hash<std::string_view>{}(text));
}

std::size_t key_table_t::slot_of(std::string_view wanted, std::uint32_t hash) const noexcept {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const slot_t& s = slots_[slot];
    if (s.entry == 0 || (s.hash == hash && text(s.entry - 1) == wanted)) return slot;
  }
}

void key_table_t::reserve(std::size_t count, std::size_t bytes) {
  buffer_.reserve(bytes);
  starts_.reserve(count + 1);
  std::size_t wanted = 16;
  while (wanted < 2 * count) wanted *= 2;
  if (wanted > slots_.size()) rehash(wanted);
}

void key_table_t::rehash(std::size_t slot_count) {
  std::vector<slot_t> old = std::move(slots_);
  slots_.assign(slot_count, slot_t{});
  const std::size_t mask = slots_.size() - 1;
  for (const slot_t& s : old) {
    if (s.entry == 0) continue;
    std::size_t slot = s.hash & mask;
    while (slots_[slot].entry != 0) slot = (slot + 1) & mask;
    slots_[slot] = s;
  }
}

void key_table_t::append(std::string_view text, std::uint32_t hash) {
  // Positions are kept in 32 bits; a table never comes near (a page's controls, or a form's
  // names of at most a few megabytes).
  const std::size_t position = size();
  buffer_.append(text);
  starts_.push_back(buffer_.size());
  if (2 * size() > slots_.size()) rehash(std::max<std::size_t>(16, 2 * slots_.size()));
  const std::size_t slot = slot_of(text, hash);
  if (slots_[slot].entry == 0) slots_[slot] = {std::uint32_t(position + 1), hash};
}

std::size_t key_table_t::intern(std::string_view wanted) {
  const std::uint32_t hash = hash_of(wanted);
  if (!slots_.empty()) {
    const std::size_t slot = slot_of(wanted, hash);
    if (slots_[slot].entry != 0) return slots_[slot].entry - 1;
  }
  append(wanted, hash);
  return size() - 1;
}

std::size_t key_table_t::intern_repeated(std::string_view wanted) {
  // intern gives the first position of a text, so the one remembered is the first one too.
  if (repeated_ == kNone || text(repeated_) != wanted) repeated_ = intern(wanted);
  return repeated_;
}

std::optional<std::size_t> key_table_t::find(std::string_view text) const {
  if (slots_.empty()) return std::nullopt;
  const std::uint32_t entry = slots_[slot_of(text, hash_of(text))].entry;
  if (entry == 0) return std::nullopt;
  return entry - 1;
}

std::optional<std::string_view> key_table_t::at(std::size_t index) const noexcept {
  if (index >= size()) return std::nullopt;
  return text(index);
}

std::string encode_key(const key_record_t& r, key_table_t* table) {
  if (r.version == 0 || (r.c1.empty() && r.c2.empty() && r.c3.empty() && r.c4.empty())) return {};
  std::string version;
  append_hex(version, unsigned(r.version));
  std::string key = "[sid]";
  key += encode_component(version, table);
  for (const std::string* c : {&r.c1, &r.c2, &r.c3, &r.c4}) {
    key += '.';
    key += encode_component(*c, table);
  }
  return key;
}

std::string encode_control_key(std::string_view form, std::string_view id, std::string_view name,
                               key_table_t& table) {
  if (id.empty() && name.empty()) return {};  // version 0: no key
  // c1 is never empty here (it holds two dots), so the key is never empty either. It is built
  // on the stack when it fits: the table keeps its own copy of a new text.
  char stack[256];
  std::string heap;
  const std::size_t length = form.size() + id.size() + name.size() + 2;
  char* c1 = stack;
  if (length > sizeof stack) {
    heap.resize(length);
    c1 = heap.data();
  }
  char* p = c1;
  const std::string_view parts[] = {form, id, name};
  for (std::size_t k = 0; k < 3; ++k) {
    if (k > 0) *p++ = '.';
    for (char c : parts[k]) *p++ = c == '.' ? '_' : c;  // dots inside a part are folded
  }
  // Interned in the order encode_key interns: version, c1, c2.
  static_assert(kKeyVersion == 0x101, "the version component is the key version in hexadecimal");
  // Every key starts with the version, so a collection's table holds it first.
  const std::optional<std::string_view> first = table.at(0);
  const std::size_t version = first && *first == "101" ? 0 : table.intern("101");
  const std::size_t c1_index = table.intern(std::string_view(c1, length));
  std::string key = "[sid]";  // the whole key usually fits inside the string itself
  append_hex(key, version);
  key += '.';
  append_hex(key, c1_index);
  key += '.';
  if (!form.empty()) append_hex(key, table.intern_repeated(form));
  key += "..";
  return key;
}

key_record_t decode_key(std::string_view key, const key_table_t* table) {
  key_record_t r;
  // Sections start at every "[" that is not escaped; the text before the first is no section.
  std::vector<std::string_view> sections = split(key, '[', true);
  for (std::size_t s = 1; s < sections.size(); ++s) {
    std::string_view section = sections[s];
    std::size_t close = section.find(']');
    if (close == std::string_view::npos) continue;
    std::string_view tag = section.substr(0, close);
    std::string_view body = section.substr(close + 1);
    if (tag == "sid") {
      std::vector<std::string_view> parts = split(body, '.', true);
      std::string* targets[] = {nullptr, &r.c1, &r.c2, &r.c3, &r.c4};
      for (std::size_t i = 0; i < parts.size() && i < 5; ++i) {
        std::string text = decode_component(parts[i], table);
        if (i == 0) {
          auto v = parse_hex(text);
          r.version = v && *v <= 0x7FFFFFFF ? std::int32_t(*v) : 0;
        } else {
          *targets[i] = std::move(text);
        }
      }
    } else if (tag == "did2") {
      std::vector<std::string_view> parts = split(body, '.', table == nullptr);
      for (std::size_t i = 0; i < parts.size() && i < r.did2.size(); ++i)
        r.did2[i] = platform::utf8_to_utf16(decode_component(parts[i], table));
    }
  }
  return r;
}

namespace {

constexpr std::string_view kSid = "[sid]";

// The shape a collection writes: "[sid]" and indexes, no escape, no other section.
bool plain_shape(std::string_view key) {
  return key.substr(0, kSid.size()) == kSid && key.find_first_of("[\\", kSid.size()) == std::string_view::npos;
}

// The c1 index of a key of the plain shape.
std::optional<std::size_t> plain_c1_index(std::string_view key) {
  const std::optional<std::string_view> part = part_at(key.substr(kSid.size()), '.', 1, false);
  const auto index = part ? parse_hex(*part) : std::nullopt;
  if (!index) return std::nullopt;
  return std::size_t(*index);
}

}  // namespace

std::optional<std::size_t> key_c1_index(std::string_view key) {
  if (!plain_shape(key)) return std::nullopt;
  return plain_c1_index(key);
}

std::string_view key_c1(std::string_view key, const key_table_t* table, std::string& scratch) {
  if (table && plain_shape(key)) {
    const std::optional<std::size_t> index = plain_c1_index(key);  // none: no c1, or not an index
    const std::optional<std::string_view> text = index ? table->at(*index) : std::nullopt;
    return text ? *text : std::string_view();
  }
  if (!table && key.substr(0, kSid.size()) == kSid && key.find('[', kSid.size()) == std::string_view::npos) {
    // A key written as text with one section, as manifests keep them: c1 is its second part,
    // unescaped, and nothing else of the key needs decoding.
    const std::optional<std::string_view> part = part_at(key.substr(kSid.size()), '.', 1, true);
    if (!part) return {};
    scratch = unescape(*part);
    return scratch;
  }
  scratch = decode_key(key, table).c1;
  return scratch;
}

std::optional<std::string_view> c1_stripped(std::string_view c1) {
  if (c1.find(kUnnamedFormMarker) == std::string_view::npos) return std::nullopt;
  std::size_t dot = c1.find('.');
  return dot == std::string_view::npos ? c1 : c1.substr(dot);
}

std::optional<std::string_view> c1_form_and_id(std::string_view c1) {
  std::size_t first = c1.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  std::size_t second = c1.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  return c1.substr(0, second + 1);
}

bool c1_matches(std::string_view a, std::string_view b) {
  if (a == b) return true;
  auto sa = c1_stripped(a);
  auto sb = c1_stripped(b);
  if (sa && sb && *sa == *sb) {
    QV_TRACE(QV_LEVEL(0A) "name stripped");
    return true;
  }
  if (!b.empty() && b.back() == '.') {
    auto prefix = c1_form_and_id(a);
    if (prefix && *prefix == b) return true;
  }
  return false;
}

bool keys_match(std::string_view control_key, const key_table_t* control_table, std::string_view field_key,
                const key_table_t* field_table) {
  return c1_matches(decode_key(control_key, control_table).c1, decode_key(field_key, field_table).c1);
}

}  // namespace qvext::controls
