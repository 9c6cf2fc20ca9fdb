/*
 * Implements the portable half of whole-file reading: read_all drives a system read callback into
 * one growing buffer and enforces the size limit, and read_file reduces the result to an optional
 * for callers that need no reason. The size seen at open only sizes the first buffer; only a read
 * that returns 0 bytes ends the loop.
 */
#include "platform/whole_file.h"

#include <algorithm>

#include "platform/platform.h"

namespace platform {

const char* file_read_status_text(file_read_status_t status) noexcept {
  switch (status) {
    case file_read_status_t::ok: return "ok";
    case file_read_status_t::cannot_open: return "cannot open";
    case file_read_status_t::read_failed: return "read failed";
    case file_read_status_t::too_large: return "too large";
  }
  return "?";
}

file_read_t read_all(const read_chunk_fn& read, std::uint64_t size_hint, std::size_t limit) {
  constexpr std::size_t kChunk = 64 * 1024;
  file_read_t out;
  // Refused before any buffer is allocated.
  if (size_hint > limit) {
    out.status = file_read_status_t::too_large;
    return out;
  }
  // One byte more than the file had, so that a file that has not grown is read to its end in
  // one pass and the next read reports that end.
  out.bytes.resize(std::max<std::size_t>(static_cast<std::size_t>(size_hint) + 1, 1));
  std::size_t done = 0;
  for (;;) {
    if (done == out.bytes.size()) {
      if (done > limit) {
        out.bytes.clear();
        out.status = file_read_status_t::too_large;
        return out;
      }
      // The buffer grows by 64 KiB but never past limit + 1, so a buffer filled to that size
      // proves the file is too large: with limit 100 and no hint it goes 1, then 101, and filling
      // 101 is refused on the next pass.
      out.bytes.resize(std::min(done + kChunk, limit + 1));
    }
    std::size_t got = 0;
    const std::span<char> room(out.bytes.data() + done, out.bytes.size() - done);
    // A callback that claims more bytes than it was given room for is treated as a failed read.
    if (!read(room, got) || got > room.size()) {
      out.bytes.clear();
      out.status = file_read_status_t::read_failed;
      return out;
    }
    if (got == 0) break;
    done += got;
  }
  if (done > limit) {
    out.bytes.clear();
    out.status = file_read_status_t::too_large;
    return out;
  }
  out.bytes.resize(done);
  out.status = file_read_status_t::ok;
  return out;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  file_read_t file = read_whole_file(path);
  if (file.status != file_read_status_t::ok) return std::nullopt;
  return std::move(file.bytes);
}

}  // namespace platform
