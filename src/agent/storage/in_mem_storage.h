// CInMemStorage: the named in-memory storage that forms every message body exchanged with the
// Agent, and its flattening into one contiguous block.
//
//   CInMemStorage st;
//   auto header = st.get_section("callheader", true);
//   st.set_int("requestID", 7, header.get());
//   serialization::CMemoryObjectEx block;
//   st.serialize(block);                       // one allocation, exact size
//
//   CInMemStorage in;
//   read_error why;
//   in.parse(block, &why);                     // never reads past the block
//
// Every operation takes an optional section; none means the root. Names are NUL-terminated
// narrow strings; a null name fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agent/storage/memory_block.h"
#include "agent/storage/running_ptr.h"
#include "agent/storage/storage_entries.h"
#include "platform/secret.h"

namespace serialization::StorageNamed::InMemStorageSpace {

// A rectangle as it travels: four 32-bit integers left, top, right, bottom (16 bytes, kind 1).
struct rect32_t {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const rect32_t&, const rect32_t&) = default;
};

// Wide text as a value holds it: UTF-16 units, little-endian, then a NUL unit.
inline std::size_t wide_value_size(std::u16string_view text) noexcept { return 2 * text.size() + 2; }
// Writes the value into out, which is wide_value_size(text) bytes long.
void store_wide_value(std::span<std::uint8_t> out, std::u16string_view text) noexcept;
// The text of a wide value: its units up to the first NUL unit (a last odd byte is not a unit).
std::u16string wide_value_text(std::span<const std::uint8_t> bytes);

inline constexpr std::uint32_t block_magic1 = 0xF34D49A2u;
inline constexpr std::uint32_t block_magic2 = 0x889F1ED9u;
inline constexpr std::uint8_t block_version = 1;
inline constexpr std::size_t block_header_size = 9;

class CInMemStorage {
 public:
  using block_t = memoryblock_T<aloocator_cpp>;

  CInMemStorage();
  virtual ~CInMemStorage();
  CInMemStorage(const CInMemStorage&) = delete;
  CInMemStorage& operator=(const CInMemStorage&) = delete;

  // Erases the entry of that name; returns whether one was erased.
  virtual bool remove(const char* name, CSSection* section = nullptr);

  CSSection& root() noexcept { return *root_; }
  const CSSection& root() const noexcept { return *root_; }

  // --- Values ------------------------------------------------------------------------------
  // Inserts a value or overwrites an existing one. Fails (false, nothing changes) for a null
  // name or null bytes, or when the name holds a section or an array.
  [[nodiscard]] bool set_value(const char* name, const void* bytes, std::size_t length, std::uint8_t kind,
                 CSSection* section = nullptr);
  [[nodiscard]] bool set_int(const char* name, std::int32_t value, CSSection* section = nullptr);
  [[nodiscard]] bool set_flag(const char* name, bool value, CSSection* section = nullptr);
  [[nodiscard]] bool set_rect(const char* name, const rect32_t& value, CSSection* section = nullptr);
  [[nodiscard]] bool set_narrow(const char* name, std::string_view text, CSSection* section = nullptr);
  [[nodiscard]] bool set_wide(const char* name, std::u16string_view text, CSSection* section = nullptr);

  // Succeed only when the entry exists and is a value (its kind is not checked); otherwise the
  // destination is left as it was.
  //  - integers: min(length, 4) bytes are copied over the low bytes; the rest keeps its value;
  //  - rectangles: the same with min(length, 16) bytes;
  //  - flags: the first byte, when there is one (non-zero is true);
  //  - text: the bytes (UTF-16 units for wide text) up to the first NUL.
  bool get_int(const char* name, std::int32_t& out, const CSSection* section = nullptr) const;
  bool get_int(const char* name, std::uint32_t& out, const CSSection* section = nullptr) const;
  bool get_flag(const char* name, bool& out, const CSSection* section = nullptr) const;
  bool get_rect(const char* name, rect32_t& out, const CSSection* section = nullptr) const;
  bool get_narrow(const char* name, std::string& out, const CSSection* section = nullptr) const;
  bool get_wide(const char* name, std::u16string& out, const CSSection* section = nullptr) const;
  // Wide text that is a credential: read straight into the wiping holder, no other copy.
  bool get_wide(const char* name, platform::secret_u16_t& out, const CSSection* section = nullptr) const;
  // The value entry itself; nothing when missing or not a value.
  std::shared_ptr<const CSValue> find_value(const char* name, const CSSection* section = nullptr) const;

  // --- Sections and arrays -----------------------------------------------------------------
  // The sub-section of that name. When the name is free and `create` is set, an empty section
  // is inserted. Nothing when the name holds another kind of entry.
  std::shared_ptr<CSSection> get_section(const char* name, bool create, CSSection* section = nullptr);
  std::shared_ptr<const CSSection> find_section(const char* name, const CSSection* section = nullptr) const;
  // The sections of an array, in order. Fails unless the entry is a non-empty array of sections.
  bool read_sections(const char* name, std::vector<std::shared_ptr<const CSSection>>& out,
                     const CSSection* section = nullptr) const;
  // The array of that name, inserted empty when the name is free and `create` is set; nothing
  // when the name holds another kind. A new value array takes `kind`; an existing one keeps its.
  std::shared_ptr<CSSectionsArray> get_sections_array(const char* name, bool create,
                                                      CSSection* section = nullptr);
  std::shared_ptr<CSValuesArray> get_values_array(const char* name, std::uint8_t kind, bool create,
                                                  CSSection* section = nullptr);

  // --- Blocks ------------------------------------------------------------------------------
  // Writes the whole storage into `destination` with one allocation of the exact size.
  // Returns the bytes written (header included), 0 when the block could not be allocated.
  [[nodiscard]] std::size_t serialize(block_t& destination) const noexcept;

  // Replaces the contents with the storage the block holds. Returns the bytes consumed (header
  // included), 0 when the header is rejected (the root is then empty). A malformed body stops
  // the reading; the entries read until then remain and `error` tells why it stopped.
  std::size_t parse(const block_t& source, read_error* error = nullptr) noexcept;

 private:
  CSSection& at(CSSection* section) noexcept { return section ? *section : *root_; }
  const CSSection& at(const CSSection* section) const noexcept { return section ? *section : *root_; }

  std::shared_ptr<CSSection> root_;
};

}  // namespace serialization::StorageNamed::InMemStorageSpace
