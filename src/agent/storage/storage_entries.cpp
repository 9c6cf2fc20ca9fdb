/*
 * Encodes and decodes the four entry types of a named storage block over a running_ptr cursor.
 * Each write emits a type byte, then counts, kinds, names and bytes in the compact encoding; each
 * read takes the type byte back and walks the same layout, stopping at the cursor's first recorded
 * fault and keeping what it had read. Sections and section arrays recurse through each other, each
 * level held by nesting_guard and each element charged to the cursor's entry budget. When the
 * cursor has an arena, read entries and value bytes come from it instead of the heap.
 */
#include "agent/storage/storage_entries.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "agent/storage/block_arena.h"

namespace serialization::StorageNamed::InMemStorageSpace {

// When both names have a first byte and those differ, their unsigned order settles it, the same
// answer memcmp would give.
bool name_less::operator()(std::string_view a, std::string_view b) const noexcept {
  // Names mostly differ in their first byte, which settles it without a call.
  if (!a.empty() && !b.empty() && a[0] != b[0])
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  // Otherwise the common prefix decides; equal prefixes put the shorter name first, so "ab" sorts
  // before "abc".
  std::size_t n = std::min(a.size(), b.size());
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;  // memcmp compares unsigned bytes
  if (c != 0) return c < 0;
  return a.size() < b.size();
}

entry_ptr make_entry(std::uint8_t type_code) {
  switch (type_code) {
    case type_section: return std::make_shared<CSSection>();
    case type_value: return std::make_shared<CSValue>();
    case type_sections_array: return std::make_shared<CSSectionsArray>();
    case type_values_array: return std::make_shared<CSValuesArray>();
    default: return nullptr;
  }
}

namespace {

// A new entry for a reader: carved from the cursor's arena when it has one.
template <class T>
std::shared_ptr<T> make_read_entry(const running_ptr& cur) {
  if (block_arena_t* arena = cur.arena()) {
    // A section also hands the arena to its map, so its nodes come from the arena too; the other
    // types take only their object and control block from it.
    if constexpr (std::is_same_v<T, CSSection>) return std::allocate_shared<T>(arena_allocator<T>(arena), arena);
    else return std::allocate_shared<T>(arena_allocator<T>(arena));
  }
  return std::make_shared<T>();
}

entry_ptr make_read_entry(std::uint8_t type_code, const running_ptr& cur) {
  switch (type_code) {
    case type_section: return make_read_entry<CSSection>(cur);
    case type_value: return make_read_entry<CSValue>(cur);
    case type_sections_array: return make_read_entry<CSSectionsArray>(cur);
    case type_values_array: return make_read_entry<CSValuesArray>(cur);
    default: return nullptr;
  }
}

// Checks the type byte without consuming it on mismatch, then steps over it.
bool take_type(running_ptr& cur, std::uint8_t expected) {
  // peek_u8 fails both at the end of the block and on an already failed cursor; fail keeps the
  // first error, so an earlier fault is not replaced by truncated.
  auto t = cur.peek_u8();
  if (!t) {
    cur.fail(read_error::truncated);
    return false;
  }
  if (*t != expected) {
    cur.fail(read_error::bad_type);
    return false;
  }
  cur.advance(1);
  return true;
}

}  // namespace

// --- CSSection ---------------------------------------------------------------------------

entry_ptr CSSection::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : it->second;
}

bool CSSection::put(std::string_view name, entry_ptr entry) {
  // write emits the name and then a NUL, and get_name stops at the first NUL, so a name holding
  // one could not be read back.
  if (!entry || name.find('\0') != std::string_view::npos) return false;
  store(name, std::move(entry));
  return true;
}

bool CSSection::erase(std::string_view name) {
  auto it = entries_.find(name);
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

std::size_t CSSection::encoded_size() const noexcept {
  // One type byte, the count's width, then per entry its name, the NUL and the entry's encoding:
  // one 4-byte value named "x" gives 1 + 1 + (1 + 1 + 7) = 11 bytes.
  std::size_t n = 1 + compact_width(entries_.size());
  for (const auto& [name, entry] : entries_) n += name.size() + 1 + entry->encoded_size();
  return n;
}

std::size_t CSSection::write(running_ptr& cur) const noexcept {
  const std::size_t start = cur.offset();
  // On a failed put the bytes actually written are returned, short of encoded_size(), with
  // truncated on the cursor.
  if (!cur.put_u8(type_section) || !cur.put_compact(entries_.size())) return cur.offset() - start;
  for (const auto& [name, entry] : entries_) {
    if (!cur.put_bytes(name.data(), name.size()) || !cur.put_u8(0)) break;
    entry->write(cur);
    if (cur.failed()) break;
  }
  return cur.offset() - start;
}

std::size_t CSSection::read(running_ptr& cur) {
  entries_.clear();
  const std::size_t start = cur.offset();
  nesting_guard level(cur);  // a section too deep is not read at all
  if (!level || !take_type(cur, type_section)) return 0;
  // get_count rejects a count above the bytes left, so a forged count cannot make this loop run
  // long.
  auto count = cur.get_count();
  if (!count) return cur.offset() - start;
  for (std::uint32_t i = 0; i < *count; ++i) {
    // The budget is charged before the name is read, so an entry that then fails to parse still
    // counts.
    if (!cur.take_entry()) break;
    auto name = cur.get_name();
    if (!name) break;
    auto type = cur.peek_u8();
    if (!type) {
      cur.fail(read_error::truncated);
      break;
    }
    entry_ptr entry = make_read_entry(*type, cur);
    if (!entry) {
      // The length of an entry of unknown type is unknown, so nothing after it can be found.
      cur.fail(read_error::unknown_type);
      break;
    }
    const std::size_t used = entry->read(cur);
    // A container keeps what it read before a fault; a value that is not whole is dropped.
    if (!cur.failed() || (used > 0 && *type != type_value)) store(*name, std::move(entry));
    if (cur.failed()) break;
  }
  return cur.offset() - start;
}

void CSSection::store(std::string_view name, entry_ptr entry) {
  // Blocks carry names in ascending order, so the common case appends at the end with one
  // comparison; anything else (a repeated name keeps the later entry) takes the general path.
  if (entries_.empty() || name_less{}(entries_.rbegin()->first, name)) {
    // The hint at end makes this a single comparison and insertion when the name sorts after the
    // last one, as "c" after "a", "b"; a repeated "b" goes to find below and replaces the earlier
    // entry.
    entries_.emplace_hint(entries_.end(), std::string(name), std::move(entry));
    return;
  }
  auto it = entries_.find(name);
  if (it != entries_.end()) it->second = std::move(entry);
  else entries_.emplace(std::string(name), std::move(entry));
}

// --- CSValue -----------------------------------------------------------------------------

std::size_t CSValue::encoded_size() const noexcept {
  // Type byte, kind byte, the length's width, then the bytes: a 4-byte integer takes 2 + 1 + 4 =
  // 7.
  return 2 + compact_width(block_.size()) + block_.size();
}

std::size_t CSValue::write(running_ptr& cur) const noexcept {
  const std::size_t start = cur.offset();
  std::size_t n = 0;
  const std::uint8_t* p = block_.data(&n);
  if (cur.put_u8(type_value) && cur.put_u8(kind_) && cur.put_compact(n)) cur.put_bytes(p, n);
  return cur.offset() - start;
}

std::size_t CSValue::read(running_ptr& cur) {
  block_.clear();
  const std::size_t start = cur.offset();
  if (!take_type(cur, type_value)) return 0;
  auto kind = cur.get_u8();
  if (!kind) return cur.offset() - start;
  kind_ = *kind;
  // A plain compact number rather than a count: get_bytes below rejects a length running past the
  // block.
  auto length = cur.get_compact();
  if (!length) return cur.offset() - start;
  const std::uint8_t* p = cur.get_bytes(*length);
  if (cur.failed()) return cur.offset() - start;
  // With an arena the value borrows the bytes mirror finds for p in the arena's copy of the block;
  // without one it copies them, and a failed allocation becomes std::bad_alloc, the only exception
  // read may throw.
  if (block_arena_t* arena = cur.arena())
    block_.borrow(arena->mirror(p, cur.base()), *length);
  else if (!block_.assign(p, *length))
    throw std::bad_alloc();
  return cur.offset() - start;
}

// --- CSSectionsArray ---------------------------------------------------------------------

std::size_t CSSectionsArray::encoded_size() const noexcept {
  std::size_t n = 1 + compact_width(items_.size());
  for (const auto& s : items_) n += s->encoded_size();
  return n;
}

std::size_t CSSectionsArray::write(running_ptr& cur) const noexcept {
  const std::size_t start = cur.offset();
  if (!cur.put_u8(type_sections_array) || !cur.put_compact(items_.size())) return cur.offset() - start;
  for (const auto& s : items_) {
    s->write(cur);
    if (cur.failed()) break;
  }
  return cur.offset() - start;
}

std::size_t CSSectionsArray::read(running_ptr& cur) {
  items_.clear();
  const std::size_t start = cur.offset();
  nesting_guard level(cur);
  if (!level || !take_type(cur, type_sections_array)) return 0;
  auto count = cur.get_count();
  if (!count) return cur.offset() - start;
  for (std::uint32_t i = 0; i < *count; ++i) {
    if (!cur.take_entry()) break;
    auto section = make_read_entry<CSSection>(cur);
    // A section that consumed nothing (too deep or a wrong type byte) is not kept; one that read
    // partly is, and the failed cursor then ends the loop.
    const std::size_t used = section->read(cur);
    if (used > 0) items_.push_back(std::move(section));
    if (cur.failed()) break;
  }
  return cur.offset() - start;
}

// --- CSValuesArray -----------------------------------------------------------------------

CSValuesArray::item_ptr CSValuesArray::append(const void* bytes, std::size_t n) {
  auto item = std::make_shared<CMemoryObjectEx>();
  if (!item->assign(bytes, n)) throw std::bad_alloc();
  items_.push_back(item);
  return item;
}

std::size_t CSValuesArray::encoded_size() const noexcept {
  // Two bytes for type and kind, the count's width, then per element its length's width and its
  // bytes; elements carry no type byte of their own.
  std::size_t n = 2 + compact_width(items_.size());
  for (const auto& b : items_) n += compact_width(b->size()) + b->size();
  return n;
}

std::size_t CSValuesArray::write(running_ptr& cur) const noexcept {
  const std::size_t start = cur.offset();
  if (!cur.put_u8(type_values_array) || !cur.put_u8(kind_) || !cur.put_compact(items_.size()))
    return cur.offset() - start;
  for (const auto& b : items_) {
    std::size_t n = 0;
    const std::uint8_t* p = b->data(&n);
    if (!cur.put_compact(n) || !cur.put_bytes(p, n)) break;
  }
  return cur.offset() - start;
}

std::size_t CSValuesArray::read(running_ptr& cur) {
  items_.clear();
  const std::size_t start = cur.offset();
  if (!take_type(cur, type_values_array)) return 0;
  auto kind = cur.get_u8();
  if (!kind) return cur.offset() - start;
  kind_ = *kind;
  auto count = cur.get_count();
  if (!count) return cur.offset() - start;
  for (std::uint32_t i = 0; i < *count; ++i) {
    // An empty element costs one byte of the block but a whole object, which is why each element
    // is charged to the entry budget.
    if (!cur.take_entry()) break;
    auto length = cur.get_compact();
    if (!length) break;
    const std::uint8_t* p = cur.get_bytes(*length);
    if (cur.failed()) break;
    if (block_arena_t* arena = cur.arena()) {
      auto item = std::allocate_shared<CMemoryObjectEx>(arena_allocator<CMemoryObjectEx>(arena));
      item->borrow(arena->mirror(p, cur.base()), *length);
      items_.push_back(std::move(item));
    } else {
      append(p, *length);
    }
  }
  return cur.offset() - start;
}

}  // namespace serialization::StorageNamed::InMemStorageSpace
