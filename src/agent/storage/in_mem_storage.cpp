/*
 * Keeps a tree of named sections, values and arrays in memory and converts it to and from a
 * storage block. Setters find or create a value entry by name, store little-endian bytes or
 * zero-terminated text in its block, and record its kind. Getters read those bytes back and leave
 * the output as it was wherever the bytes fall short. serialize writes a header of two magic
 * numbers and a version, followed by the root's encoding. parse checks that header and reads the
 * root from one arena per call, keeping whatever entries it read before an error.
 */
#include "agent/storage/in_mem_storage.h"

#include <algorithm>
#include <new>

#include "agent/storage/block_arena.h"
#include "platform/bytes.h"
#include "tracecore/trace.h"

namespace serialization::StorageNamed::InMemStorageSpace {

namespace {

// Copies up to `width` little-endian bytes over the low bytes of `value`.
std::uint32_t overlay_low_bytes(std::uint32_t value, const std::uint8_t* p, std::size_t n) {
  // Only byte i of value is replaced, so bytes beyond n keep their old contents: overlaying {AA,
  // BB} on 0x12345678 gives 0x1234BBAA, and input past the fourth byte is ignored.
  for (std::size_t i = 0; i < n && i < 4; ++i) {
    const std::uint32_t shift = 8 * static_cast<std::uint32_t>(i);
    value = (value & ~(0xFFu << shift)) | (std::uint32_t(p[i]) << shift);
  }
  return value;
}

}  // namespace

void store_wide_value(std::span<std::uint8_t> out, std::u16string_view text) noexcept {
  platform::byte_writer w(out);
  // Each unit is written as two bytes and then one zero unit follows as a terminator; callers size
  // out with wide_value_size.
  for (char16_t unit : text) w.u16(unit);
  w.u16(0);
}

std::u16string wide_value_text(std::span<const std::uint8_t> bytes) {
  // Sized once from the units present: growing step by step would leave copies of a credential
  // behind in the buffers it outgrew.
  std::size_t units = 0;
  // The first pass counts units up to the first zero unit or the end of the bytes; for example, 41
  // 00 42 00 00 00 counts 2, and the second pass then reads exactly that many.
  for (platform::byte_reader r(bytes); auto unit = r.u16();) {
    if (*unit == 0) break;
    ++units;
  }
  std::u16string text(units, u'\0');
  platform::byte_reader r(bytes);
  for (char16_t& c : text) c = char16_t(*r.u16());
  return text;
}

// The root section exists from construction on, and parse clears it rather than replacing it.
CInMemStorage::CInMemStorage() : root_(std::make_shared<CSSection>()) {}

CInMemStorage::~CInMemStorage() = default;

bool CInMemStorage::remove(const char* name, CSSection* section) {
  if (!name) return false;
  return at(section).erase(name);
}

// --- Values --------------------------------------------------------------------------------

namespace {

// The value of that name in the section: the existing one, or a new one inserted. Nothing when
// the name holds another kind of entry.
std::shared_ptr<CSValue> value_slot(CSSection& section, const char* name) {
  entry_ptr existing = section.find(name);
  if (existing) {
    // A name held by a section or an array is not overwritten: the caller gets null and answers
    // false.
    if (existing->type_code() != type_value) return nullptr;
    return std::static_pointer_cast<CSValue>(existing);
  }
  auto value = std::make_shared<CSValue>();
  (void)section.put(name, value);  // a C string holds no NUL and the entry is new: it cannot fail
  return value;
}

}  // namespace

bool CInMemStorage::set_value(const char* name, const void* bytes, std::size_t length,
                              std::uint8_t kind, CSSection* section) {
  if (!name || !bytes) return false;
  auto value = value_slot(at(section), name);
  if (!value) return false;
  // The caller's bytes are viewed, not copied, until they land in the entry.
  fake_memblock_t view(bytes, length);
  if (!value->block().assign(view)) throw std::bad_alloc();
  // The kind is set only after the bytes are in place, so a throw above leaves the entry's
  // previous kind.
  value->set_kind(kind);
  return true;
}

bool CInMemStorage::set_int(const char* name, std::int32_t value, CSSection* section) {
  std::uint8_t bytes[4];
  // The value is stored as four little-endian bytes, so -1 becomes FF FF FF FF.
  platform::store_le32(bytes, static_cast<std::uint32_t>(value));
  return set_value(name, bytes, sizeof bytes, kind_binary, section);
}

bool CInMemStorage::set_flag(const char* name, bool value, CSSection* section) {
  const std::uint8_t byte = value ? 1 : 0;
  return set_value(name, &byte, 1, kind_binary, section);
}

bool CInMemStorage::set_rect(const char* name, const rect32_t& r, CSSection* section) {
  std::uint8_t bytes[16];
  // left, top, right and bottom go to offsets 0, 4, 8 and 12, the same layout get_rect reads back.
  platform::store_le32(bytes, static_cast<std::uint32_t>(r.left));
  platform::store_le32(bytes + 4, static_cast<std::uint32_t>(r.top));
  platform::store_le32(bytes + 8, static_cast<std::uint32_t>(r.right));
  platform::store_le32(bytes + 12, static_cast<std::uint32_t>(r.bottom));
  return set_value(name, bytes, sizeof bytes, kind_binary, section);
}

bool CInMemStorage::set_narrow(const char* name, std::string_view text, CSSection* section) {
  if (!name) return false;
  auto value = value_slot(at(section), name);
  if (!value) return false;
  // Written straight into the entry's buffer: one copy, the NUL added in place.
  std::uint8_t* p = value->block().allocate(text.size() + 1);
  if (!p) throw std::bad_alloc();
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  p[text.size()] = 0;
  value->set_kind(kind_narrow);
  return true;
}

bool CInMemStorage::set_wide(const char* name, std::u16string_view text, CSSection* section) {
  if (!name) return false;
  auto value = value_slot(at(section), name);
  if (!value) return false;
  const std::size_t size = wide_value_size(text);
  std::uint8_t* p = value->block().allocate(size);
  if (!p) throw std::bad_alloc();
  store_wide_value({p, size}, text);
  value->set_kind(kind_wide);
  return true;
}

std::shared_ptr<const CSValue> CInMemStorage::find_value(const char* name, const CSSection* section) const {
  if (!name) return nullptr;
  return at(section).find_as<CSValue>(name);
}

bool CInMemStorage::get_int(const char* name, std::int32_t& out, const CSSection* section) const {
  // out's current bits are passed in and overlaid, so a stored value shorter than four bytes
  // replaces only the low bytes of what the caller had; a missing name leaves out unchanged.
  std::uint32_t v = static_cast<std::uint32_t>(out);
  if (!get_int(name, v, section)) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

bool CInMemStorage::get_int(const char* name, std::uint32_t& out, const CSSection* section) const {
  auto value = find_value(name, section);
  if (!value) return false;
  auto bytes = value->block().bytes();
  out = overlay_low_bytes(out, bytes.data(), bytes.size());
  return true;
}

bool CInMemStorage::get_flag(const char* name, bool& out, const CSSection* section) const {
  auto value = find_value(name, section);
  if (!value) return false;
  auto bytes = value->block().bytes();
  // An empty block still answers true and leaves out as it was; any nonzero first byte reads as
  // true.
  if (!bytes.empty()) out = bytes[0] != 0;
  return true;
}

bool CInMemStorage::get_rect(const char* name, rect32_t& out, const CSSection* section) const {
  auto value = find_value(name, section);
  if (!value) return false;
  auto bytes = value->block().bytes();
  std::int32_t* fields[4] = {&out.left, &out.top, &out.right, &out.bottom};
  // Fields are filled only as far as the bytes reach: with 6 bytes, left takes bytes 0–3, top's
  // low two bytes take bytes 4–5, and right and bottom keep their values.
  for (std::size_t i = 0; i < 4 && 4 * i < bytes.size(); ++i) {
    const std::size_t n = std::min<std::size_t>(4, bytes.size() - 4 * i);
    *fields[i] = static_cast<std::int32_t>(
        overlay_low_bytes(static_cast<std::uint32_t>(*fields[i]), bytes.data() + 4 * i, n));
  }
  return true;
}

bool CInMemStorage::get_narrow(const char* name, std::string& out, const CSSection* section) const {
  auto value = find_value(name, section);
  if (!value) return false;
  auto bytes = value->block().bytes();
  // The text stops at the first zero byte, or at the end when the block has none.
  auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  out.assign(bytes.begin(), end);
  return true;
}

bool CInMemStorage::get_wide(const char* name, std::u16string& out, const CSSection* section) const {
  auto value = find_value(name, section);
  if (!value) return false;
  out = wide_value_text(value->block().bytes());
  return true;
}

bool CInMemStorage::get_wide(const char* name, platform::secret_u16_t& out, const CSSection* section) const {
  auto value = find_value(name, section);
  if (!value) return false;
  out = platform::secret_u16_t::adopt(wide_value_text(value->block().bytes()));
  return true;
}

// --- Sections and arrays -------------------------------------------------------------------

namespace {

template <class T>
std::shared_ptr<T> container_slot(CSSection& section, const char* name, bool create) {
  if (!name) return nullptr;
  entry_ptr existing = section.find(name);
  // An existing entry is never replaced: whatever find_as<T> answers for it is returned, and
  // create is not consulted.
  if (existing) return section.find_as<T>(name);
  if (!create) return nullptr;
  auto fresh = std::make_shared<T>();
  // A failed put answers null rather than throwing.
  if (!section.put(name, fresh)) return nullptr;
  return fresh;
}

}  // namespace

std::shared_ptr<CSSection> CInMemStorage::get_section(const char* name, bool create, CSSection* section) {
  return container_slot<CSSection>(at(section), name, create);
}

std::shared_ptr<const CSSection> CInMemStorage::find_section(const char* name, const CSSection* section) const {
  if (!name) return nullptr;
  return at(section).find_as<CSSection>(name);
}

bool CInMemStorage::read_sections(const char* name, std::vector<std::shared_ptr<const CSSection>>& out,
                                  const CSSection* section) const {
  if (!name) return false;
  auto array = at(section).find_as<CSSectionsArray>(name);
  // A missing or empty array answers false and leaves out untouched.
  if (!array || array->empty()) return false;
  out.assign(array->items().begin(), array->items().end());
  return true;
}

std::shared_ptr<CSSectionsArray> CInMemStorage::get_sections_array(const char* name, bool create,
                                                                   CSSection* section) {
  return container_slot<CSSectionsArray>(at(section), name, create);
}

std::shared_ptr<CSValuesArray> CInMemStorage::get_values_array(const char* name, std::uint8_t kind,
                                                               bool create, CSSection* section) {
  // Existence is checked before container_slot may create the array, so the kind is set only on a
  // new array; an existing one keeps its kind whatever `kind` says.
  const bool existed = name && at(section).find(name) != nullptr;
  auto array = container_slot<CSValuesArray>(at(section), name, create);
  if (array && !existed) array->set_kind(kind);
  return array;
}

// --- Blocks --------------------------------------------------------------------------------

std::size_t CInMemStorage::serialize(block_t& destination) const noexcept {
  const std::size_t body = root_->encoded_size();
  // One allocation covers both the header and the body, because the body's size is computed before
  // anything is written.
  std::uint8_t* out = destination.allocate(body + block_header_size);
  if (!out) return 0;
  // The header holds two little-endian magic numbers at offsets 0 and 4, then the version byte at
  // offset 8.
  platform::store_le32(out, block_magic1);
  platform::store_le32(out + 4, block_magic2);
  out[8] = block_version;
  running_ptr cur(out + block_header_size, body);
  if (root_->write(cur) != body || cur.failed()) {
    // Only a fault in the size computation gets here; a short block must never go out.
    QV_TRACE_ERROR("CInMemStorage::serialize: size mismatch", 0x8000FFFFu);
    destination.clear();
    return 0;
  }
  return body + block_header_size;
}

std::size_t CInMemStorage::parse(const block_t& source, read_error* error) noexcept {
  // The root is cleared first, so a block that fails the header check leaves it empty.
  root_->clear();
  std::size_t length = 0;
  const std::uint8_t* p = source.data(&length);
  // A block needs at least one body byte past the header; versions up to block_version are
  // accepted and newer ones are refused.
  if (!p || length < block_header_size + 1 || platform::load_le32(p) != block_magic1 ||
      platform::load_le32(p + 4) != block_magic2 || p[8] > block_version) {
    if (error) *error = read_error::bad_header;
    return 0;
  }
  running_ptr cur(p + block_header_size, length - block_header_size);
  try {
    // The entries and the values' bytes come from one arena per parse instead of three heap
    // buffers per entry; each entry keeps the arena alive while a handle to it lives.
    arena_parse_t arena(block_arena_t::create(cur.base(), cur.available()));
    cur.use_arena(arena.get());
    root_->read(cur);
  } catch (...) {  // only std::bad_alloc can get here; the entries read so far remain
    cur.fail(read_error::no_memory);
  }
  if (cur.failed()) {
    QV_TRACE("CInMemStorage::parse: stopped at offset %u of %u: %s",
             static_cast<unsigned>(cur.offset() + block_header_size), static_cast<unsigned>(length),
             read_error_text(cur.error()));
  }
  if (error) *error = cur.error();
  // The result is the number of bytes consumed, header included, so a stopped parse reports where
  // reading ended, matching the trace.
  return cur.offset() + block_header_size;
}

}  // namespace serialization::StorageNamed::InMemStorageSpace
