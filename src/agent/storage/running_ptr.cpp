#include "agent/storage/running_ptr.h"

#include <cstring>

#include "platform/bytes.h"

namespace serialization::StorageNamed::InMemStorageSpace {

const char* read_error_text(read_error e) noexcept {
  switch (e) {
    case read_error::none: return "complete";
    case read_error::truncated: return "runs past the end of the block";
    case read_error::bad_type: return "entry of an unexpected type";
    case read_error::unknown_type: return "unknown type code";
    case read_error::too_deep: return "sections nested too deep";
    case read_error::bad_count: return "count larger than the block";
    case read_error::bad_header: return "not a storage block";
    case read_error::no_memory: return "out of memory";
    case read_error::too_many_entries: return "more entries than the block's length allows";
  }
  return "unknown";
}

std::size_t entry_budget(std::size_t block_bytes) noexcept {
  const std::size_t by_length = block_bytes / entry_block_bytes + entry_allowance;
  return by_length < max_entries ? by_length : max_entries;
}

std::size_t compact_width(std::uint64_t value) noexcept {
  if (value <= 63) return 1;
  if (value <= 0x3FFF) return 2;
  if (value <= 0x3FFFFFFF) return 4;
  return 8;
}

running_ptr::running_ptr(std::uint8_t* base, std::size_t available) noexcept
    : write_base_(base), base_(base), available_(base ? available : 0) {}

running_ptr::running_ptr(const std::uint8_t* base, std::size_t available) noexcept
    : base_(base), available_(base ? available : 0), entries_left_(entry_budget(available_)) {}

bool running_ptr::take_entry() noexcept {
  if (failed()) return false;
  if (entries_left_ == 0) {
    fail(read_error::too_many_entries);
    return false;
  }
  --entries_left_;
  return true;
}

bool running_ptr::advance(std::size_t n) noexcept {
  if (n > remaining()) return false;
  pos_ += n;
  return true;
}

bool running_ptr::put_u8(std::uint8_t v) noexcept { return put_bytes(&v, 1); }

bool running_ptr::put_bytes(const void* bytes, std::size_t n) noexcept {
  if (!write_base_ || n > remaining()) {
    fail(read_error::truncated);
    return false;
  }
  if (n) std::memcpy(write_base_ + pos_, bytes, n);
  pos_ += n;
  return true;
}

bool running_ptr::put_compact(std::uint64_t value) noexcept {
  if (!write_base_) {
    fail(read_error::truncated);
    return false;
  }
  platform::byte_writer w({write_base_ + pos_, remaining()});
  bool ok = false;
  switch (compact_width(value)) {
    case 1: ok = w.u8(static_cast<std::uint8_t>(value << 2)); break;
    case 2: ok = w.u16(static_cast<std::uint16_t>((value << 2) | 1)); break;
    case 4: ok = w.u32(static_cast<std::uint32_t>((value << 2) | 2)); break;
    default: ok = w.u64((value << 2) | 3); break;
  }
  if (ok) pos_ += w.position();
  else fail(read_error::truncated);
  return ok;
}

std::optional<std::uint8_t> running_ptr::peek_u8() const noexcept {
  if (failed() || remaining() < 1) return std::nullopt;
  return base_[pos_];
}

std::optional<std::uint8_t> running_ptr::get_u8() noexcept {
  auto v = peek_u8();
  if (!v) {
    fail(read_error::truncated);
    return std::nullopt;
  }
  ++pos_;
  return v;
}

std::optional<std::uint32_t> running_ptr::get_compact() noexcept {
  if (failed()) return std::nullopt;
  // The width is in the first byte's two low bits; the number must lie whole in the block.
  const std::size_t left = remaining();
  const std::uint8_t* p = current();
  const std::size_t width = left == 0 ? 1 : std::size_t(1) << (p[0] & 3);
  if (width > left) {
    fail(read_error::truncated);
    return std::nullopt;
  }
  std::uint64_t raw = 0;
  switch (width) {
    case 1: raw = p[0]; break;
    case 2: raw = platform::load_le16(p); break;
    case 4: raw = platform::load_le32(p); break;
    default: raw = platform::load_le64(p); break;
  }
  pos_ += width;
  return static_cast<std::uint32_t>(raw >> 2);
}

std::optional<std::uint32_t> running_ptr::get_count() noexcept {
  auto n = get_compact();
  if (n && *n > remaining()) {
    fail(read_error::bad_count);
    return std::nullopt;
  }
  return n;
}

const std::uint8_t* running_ptr::get_bytes(std::size_t n) noexcept {
  if (failed()) return nullptr;
  if (n > remaining()) {
    fail(read_error::truncated);
    return nullptr;
  }
  const std::uint8_t* p = current();
  pos_ += n;
  return p;
}

std::optional<std::string_view> running_ptr::get_name() noexcept {
  if (failed()) return std::nullopt;
  const void* nul = remaining() ? std::memchr(current(), 0, remaining()) : nullptr;
  if (!nul) {
    fail(read_error::truncated);
    return std::nullopt;
  }
  const auto* start = reinterpret_cast<const char*>(current());
  std::size_t n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - current());
  pos_ += n + 1;
  return std::string_view(start, n);
}

bool running_ptr::enter() noexcept {
  if (depth_ >= max_nesting) {
    fail(read_error::too_deep);
    return false;
  }
  ++depth_;
  return true;
}

}  // namespace serialization::StorageNamed::InMemStorageSpace
