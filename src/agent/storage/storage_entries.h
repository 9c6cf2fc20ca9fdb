// The entries of a named storage: sections, values and the two kinds of arrays. Each entry
// knows its type code, the exact size of its encoding, how to write itself at a cursor and how
// to read itself back. Entries are shared through std::shared_ptr; a section destroys an entry
// when its last handle goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "agent/storage/block_arena.h"
#include "agent/storage/memory_block.h"
#include "agent/storage/running_ptr.h"

namespace serialization::StorageNamed::InMemStorageSpace {

// Type codes: the first byte of every entry's encoding.
enum entry_type : std::uint8_t {
  type_section = 1,
  type_value = 2,
  type_sections_array = 3,
  type_values_array = 4,
};

// Value kinds: the byte that travels with a value. Writers set it; readers do not check it.
enum value_kind : std::uint8_t {
  kind_binary = 1,  // 32-bit integers (4 bytes LE), flags (1 byte), rectangles (16 bytes)
  kind_narrow = 2,  // narrow text and one NUL byte
  kind_wide = 3,    // UTF-16LE units and one NUL unit
};

class ISSectionEntry {
 public:
  virtual ~ISSectionEntry() = default;
  virtual std::uint8_t type_code() const noexcept = 0;
  // The exact number of bytes write() produces, type byte included.
  virtual std::size_t encoded_size() const noexcept = 0;
  // Appends the encoding at the cursor; returns the bytes written (short of encoded_size()
  // only when the cursor has too little room, which the caller treats as failure).
  virtual std::size_t write(running_ptr& cur) const noexcept = 0;
  // Replaces the contents with what the cursor holds; returns the bytes consumed, 0 when the
  // type byte does not match (nothing is consumed then). A malformation is recorded on the
  // cursor and the entry keeps what it read before it. Throws only std::bad_alloc.
  virtual std::size_t read(running_ptr& cur) = 0;
};

using entry_ptr = std::shared_ptr<ISSectionEntry>;

// Names compare byte by byte as unsigned bytes, a shorter prefix first.
struct name_less {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};

class CSSection;
class CSValue;
class CSSectionsArray;
class CSValuesArray;

class CSSection final : public ISSectionEntry {
 public:
  using map_t = std::map<std::string, entry_ptr, name_less,
                         entry_node_allocator<std::pair<const std::string, entry_ptr>>>;

  CSSection() = default;
  // A section a parse reads, its nodes carved from the parse's arena (block_arena.h).
  explicit CSSection(block_arena_t* arena) : entries_(map_t::allocator_type(arena)) {}
  // A copy, or a section moved into, holds its nodes on the heap: nodes carved from an arena
  // live only as long as the section the arena carved.
  CSSection(const CSSection& other) : entries_(other.entries_.begin(), other.entries_.end()) {}
  CSSection(CSSection&& other) : CSSection(static_cast<const CSSection&>(other)) { other.entries_.clear(); }
  CSSection& operator=(const CSSection& other) {
    if (this != &other) entries_ = map_t(other.entries_.begin(), other.entries_.end());
    return *this;
  }
  CSSection& operator=(CSSection&& other) {
    if (this != &other) {
      *this = static_cast<const CSSection&>(other);
      other.entries_.clear();
    }
    return *this;
  }

  std::uint8_t type_code() const noexcept override { return type_section; }
  std::size_t encoded_size() const noexcept override;
  std::size_t write(running_ptr& cur) const noexcept override;
  std::size_t read(running_ptr& cur) override;

  const map_t& entries() const noexcept { return entries_; }
  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }

  entry_ptr find(std::string_view name) const;
  // The entry of that name when it has the type of T (CSSection, CSValue, CSSectionsArray,
  // CSValuesArray); nothing otherwise.
  template <class T>
  std::shared_ptr<T> find_as(std::string_view name) const;

  // Inserts or replaces. False (nothing changes) for a null entry or a name holding a NUL
  // byte, which the encoding could not carry.
  [[nodiscard]] bool put(std::string_view name, entry_ptr entry);
  bool erase(std::string_view name);
  void clear() noexcept { entries_.clear(); }

 private:
  void store(std::string_view name, entry_ptr entry);  // insert or replace
  map_t entries_;
};

class CSValue final : public ISSectionEntry {
 public:
  std::uint8_t type_code() const noexcept override { return type_value; }
  std::size_t encoded_size() const noexcept override;
  std::size_t write(running_ptr& cur) const noexcept override;
  std::size_t read(running_ptr& cur) override;

  std::uint8_t kind() const noexcept { return kind_; }
  void set_kind(std::uint8_t kind) noexcept { kind_ = kind; }
  CMemoryObjectEx& block() noexcept { return block_; }
  const CMemoryObjectEx& block() const noexcept { return block_; }

 private:
  std::uint8_t kind_ = kind_binary;
  CMemoryObjectEx block_;
};

// The interface both arrays share, over a list of elements kept in insertion order.
template <class T>
class CSEntriesArrayBase {
 public:
  using item_ptr = std::shared_ptr<T>;
  virtual ~CSEntriesArrayBase() = default;
  virtual std::uint8_t type_code() const noexcept = 0;
  virtual std::size_t encoded_size() const noexcept = 0;
  virtual std::size_t write(running_ptr& cur) const noexcept = 0;
  virtual std::size_t read(running_ptr& cur) = 0;

  const std::vector<item_ptr>& items() const noexcept { return items_; }
  std::size_t size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }
  // A new, empty element at the end.
  item_ptr append() {
    items_.push_back(std::make_shared<T>());
    return items_.back();
  }
  void clear() noexcept { items_.clear(); }

 protected:
  std::vector<item_ptr> items_;
};

class CSSectionsArray final : public ISSectionEntry, public CSEntriesArrayBase<CSSection> {
 public:
  std::uint8_t type_code() const noexcept override { return type_sections_array; }
  std::size_t encoded_size() const noexcept override;
  std::size_t write(running_ptr& cur) const noexcept override;
  std::size_t read(running_ptr& cur) override;
};

class CSValuesArray final : public ISSectionEntry, public CSEntriesArrayBase<CMemoryObjectEx> {
 public:
  std::uint8_t type_code() const noexcept override { return type_values_array; }
  std::size_t encoded_size() const noexcept override;
  std::size_t write(running_ptr& cur) const noexcept override;
  std::size_t read(running_ptr& cur) override;

  std::uint8_t kind() const noexcept { return kind_; }
  void set_kind(std::uint8_t kind) noexcept { kind_ = kind; }
  using CSEntriesArrayBase::append;
  // Appends a copy of n bytes.
  item_ptr append(const void* bytes, std::size_t n);

 private:
  std::uint8_t kind_ = kind_binary;
};

// A new, empty entry of a type code; nothing for an unknown code.
entry_ptr make_entry(std::uint8_t type_code);

template <class T>
std::shared_ptr<T> CSSection::find_as(std::string_view name) const {
  entry_ptr e = find(name);
  if (!e) return nullptr;
  std::uint8_t want = 0;
  if constexpr (std::is_same_v<T, CSSection>) want = type_section;
  else if constexpr (std::is_same_v<T, CSValue>) want = type_value;
  else if constexpr (std::is_same_v<T, CSSectionsArray>) want = type_sections_array;
  else if constexpr (std::is_same_v<T, CSValuesArray>) want = type_values_array;
  if (e->type_code() != want) return nullptr;
  return std::static_pointer_cast<T>(e);
}

}  // namespace serialization::StorageNamed::InMemStorageSpace
