// Control keys: how a page control is named so that a manifest can find it again.
//
// A key is "[sid]" followed by five components separated by dots: the key version (257,
// written "101") and c1..c4. For a control, c1 is "form.id.name" (dots inside each part
// folded to "_") and c2 the form name. Components are either written as text (dots and
// brackets escaped with a backslash) or, with a key table, as the hexadecimal index of the
// text in that table; a page's controls always use their collection's table, so the first
// control of a page gets "[sid]0.1.2..".
//
// Keys of manifests trained elsewhere may carry a "did2" section with nine wide components;
// they are decoded and kept, never used.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qvext::controls {

// The marker that stands for a form with neither a usable name nor a usable id.
inline constexpr std::string_view kUnnamedFormMarker = "#qv#<;)lid=";
inline constexpr std::int32_t kKeyVersion = 257;

struct key_record_t {
  std::int32_t version = 0;
  std::string c1, c2, c3, c4;
  std::array<std::u16string, 9> did2;

  // The record of a control: version 257, c1 = form.id.name with every "." inside a part
  // replaced by "_", c2 = the form as it is. With neither id nor name the version is 0,
  // which makes the key empty.
  static key_record_t for_control(std::string_view form, std::string_view id, std::string_view name);
};

// The ordered, distinct texts whose indexes encode key components. The texts lie one after
// another in one buffer, and lookups go through a hash index of positions into it, so encoding
// all the controls of a large page stays linear, a lookup allocates nothing, and a new text
// costs no allocation of its own.
class key_table_t {
 public:
  key_table_t() = default;
  // The table a manifest form keeps in its detection names: split_key_names and
  // join_key_names below.
  static key_table_t from_names(std::string_view names);
  std::string to_names() const;

  // The index of text, appending it first when it is new.
  std::size_t intern(std::string_view text);
  // The same, for a text that is often the one this was last asked for (a control's form, as
  // a page's controls come form by form): that one is found without hashing.
  std::size_t intern_repeated(std::string_view text);
  std::optional<std::size_t> find(std::string_view text) const;
  // The text at index, or none when out of range. The view lasts until the table next grows.
  std::optional<std::string_view> at(std::size_t index) const noexcept;
  std::size_t size() const noexcept { return starts_.size() - 1; }
  std::vector<std::string> texts() const;
  // Room for count texts of bytes in all, so that a table read whole, or filled by a page's
  // collection, is built without growing (growth rehashes every text, and holds the old and
  // the new arrays at once).
  void reserve(std::size_t count, std::size_t bytes);

 private:
  struct slot_t {
    std::uint32_t entry = 0;  // 0: empty; otherwise a position + 1
    std::uint32_t hash = 0;   // the text's hash, so that a probe rarely reads the text
  };
  static std::uint32_t hash_of(std::string_view text) noexcept;
  std::string_view text(std::size_t index) const noexcept {
    return std::string_view(buffer_).substr(starts_[index], starts_[index + 1] - starts_[index]);
  }
  // The slot holding the first position of text, or the empty slot where it would go.
  std::size_t slot_of(std::string_view text, std::uint32_t hash) const noexcept;
  // Appends text and indexes it unless the same text is already indexed: the first position
  // wins.
  void append(std::string_view text, std::uint32_t hash);
  // Rebuilds the index with slot_count slots (a power of two, more than twice the texts).
  void rehash(std::size_t slot_count);

  std::string buffer_;
  std::vector<std::size_t> starts_{0};  // where each text starts, and where the last one ends
  static constexpr std::size_t kNone = ~std::size_t(0);
  std::size_t repeated_ = kNone;  // what intern_repeated gave last
  // Open addressing, a power of two in size and at most half full.
  std::vector<slot_t> slots_;
};

// The detection names of a trained form: the table's entries joined by ":", each with "^"
// written as "^up;" and ":" as "^2dot;" (ids with colons are common). split_key_names undoes
// it; names stored without escapes read exactly as before, one entry between two colons.
std::string join_key_names(const key_table_t& table);
key_table_t split_key_names(std::string_view names);

// Encodes a record; with a table, components become indexes (the table grows as needed).
// Empty for version 0 or when all four components are empty.
std::string encode_key(const key_record_t& record, key_table_t* table);
// The key of a control, encoded with `table`: the same text, and the same growth of the
// table, as encode_key(key_record_t::for_control(form, id, name), &table), written straight
// into the result (a page's collection builds one per control).
std::string encode_control_key(std::string_view form, std::string_view id, std::string_view name,
                               key_table_t& table);
// Decodes a key; with a table, components are indexes into it (empty when out of range).
// Never fails: what cannot be understood decodes as empty.
key_record_t decode_key(std::string_view key, const key_table_t* table);

// The c1 of a key, as decode_key(key, table).c1 gives it. A key of the plain shape a
// collection writes ("[sid]" then indexes, no escape, no other section) is read without
// decoding the whole record and the view points into the table; any other key is decoded into
// `scratch`, which the view then shows.
std::string_view key_c1(std::string_view key, const key_table_t* table, std::string& scratch);
// The table index a key of that plain shape gives its c1 (not checked against any table);
// none for a key of any other shape.
std::optional<std::size_t> key_c1_index(std::string_view key);

// The comparison of a control's c1 (a) with a manifest field's c1 (b): equal; or both carry
// the unnamed-form marker and agree after their form part ("name stripped"); or b ends with
// "." and equals a up to and including a's second dot (the field names a form and id, any
// name).
bool c1_matches(std::string_view a, std::string_view b);

// Whether a manifest field's key designates a control's key, each decoded with its own
// owner's table.
bool keys_match(std::string_view control_key, const key_table_t* control_table, std::string_view field_key,
                const key_table_t* field_table);

// The parts of c1 matching indexes by (see ffcontrols): the text after the form part when c1
// carries the unnamed-form marker, and c1 up to and including its second dot.
std::optional<std::string_view> c1_stripped(std::string_view c1);
std::optional<std::string_view> c1_form_and_id(std::string_view c1);

}  // namespace qvext::controls
