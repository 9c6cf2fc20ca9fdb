// Little-endian reading and writing over bounds-checked byte ranges. Every byte layout that
// crosses a process or a file (storage blocks, transfer blocks, the lookup table, trace
// records) goes through these: a reader never touches a byte outside what it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

// A cursor over untrusted bytes. Every read checks the remaining length first and reports
// failure through an empty optional (or false); after a failed read the position is unchanged.
class byte_reader {
 public:
  byte_reader() = default;
  explicit byte_reader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}
  byte_reader(const void* data, std::size_t size) noexcept
      : bytes_(static_cast<const std::uint8_t*>(data), size) {}

  std::size_t position() const noexcept { return pos_; }
  std::size_t remaining() const noexcept { return bytes_.size() - pos_; }
  std::size_t size() const noexcept { return bytes_.size(); }
  bool at_end() const noexcept { return pos_ == bytes_.size(); }
  const std::uint8_t* current() const noexcept { return bytes_.data() + pos_; }

  bool skip(std::size_t n) noexcept {
    if (n > remaining()) return false;
    pos_ += n;
    return true;
  }
  bool seek(std::size_t pos) noexcept {
    if (pos > bytes_.size()) return false;
    pos_ = pos;
    return true;
  }

  template <class T>
  std::optional<T> read() noexcept {
    static_assert(std::is_unsigned_v<T> || std::is_signed_v<T>);
    if (sizeof(T) > remaining()) return std::nullopt;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t(bytes_[pos_ + i]) << (8 * i);
    pos_ += sizeof(T);
    return static_cast<T>(v);
  }
  std::optional<std::uint8_t> u8() noexcept { return read<std::uint8_t>(); }
  std::optional<std::uint16_t> u16() noexcept { return read<std::uint16_t>(); }
  std::optional<std::uint32_t> u32() noexcept { return read<std::uint32_t>(); }
  std::optional<std::uint64_t> u64() noexcept { return read<std::uint64_t>(); }

  // The next n bytes as a sub-range, or nothing when fewer remain.
  std::optional<std::span<const std::uint8_t>> bytes(std::size_t n) noexcept {
    if (n > remaining()) return std::nullopt;
    auto s = bytes_.subspan(pos_, n);
    pos_ += n;
    return s;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// A cursor over a buffer whose size was computed beforehand. Writing past the end is a
// programming error in the size computation; it is refused (returns false) rather than done.
class byte_writer {
 public:
  explicit byte_writer(std::span<std::uint8_t> out) noexcept : out_(out) {}
  std::size_t position() const noexcept { return pos_; }
  std::size_t remaining() const noexcept { return out_.size() - pos_; }
  bool full() const noexcept { return pos_ == out_.size(); }

  template <class T>
  bool write(T value) noexcept {
    if (sizeof(T) > remaining()) return false;
    auto v = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) out_[pos_ + i] = std::uint8_t(v >> (8 * i));
    pos_ += sizeof(T);
    return true;
  }
  bool u8(std::uint8_t v) noexcept { return write(v); }
  bool u16(std::uint16_t v) noexcept { return write(v); }
  bool u32(std::uint32_t v) noexcept { return write(v); }
  bool u64(std::uint64_t v) noexcept { return write(v); }
  bool bytes(const void* data, std::size_t n) noexcept {
    if (n > remaining()) return false;
    if (n) std::memcpy(out_.data() + pos_, data, n);
    pos_ += n;
    return true;
  }
  bool bytes(std::string_view s) noexcept { return bytes(s.data(), s.size()); }

 private:
  std::span<std::uint8_t> out_;
  std::size_t pos_ = 0;
};

// Plain little-endian loads and stores for fixed layouts already checked by the caller.
inline std::uint16_t load_le16(const std::uint8_t* p) noexcept {
  return std::uint16_t(std::uint16_t(p[0]) | std::uint16_t(p[1]) << 8);
}
inline std::uint32_t load_le32(const std::uint8_t* p) noexcept {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
inline std::uint64_t load_le64(const std::uint8_t* p) noexcept {
  return std::uint64_t(load_le32(p)) | std::uint64_t(load_le32(p + 4)) << 32;
}
inline void store_le32(std::uint8_t* p, std::uint32_t v) noexcept {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

}  // namespace platform
