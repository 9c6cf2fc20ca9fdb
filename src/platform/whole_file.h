// Reading a file whole into memory, the way the component reads the files it parses (manifests,
// quick links, the don't-prompt list): through a reader that copies the bytes out (ReadFile,
// read), so that a read that fails half way (a network path that drops, a disk error) ends as an
// error result. A file read through a mapped view would instead raise a fault in the middle of
// the parse, which nothing in the component can catch.
//
//   platform::file_read_t file = platform::read_whole_file(path);
//   if (file.status == platform::file_read_status_t::ok) parse(file.bytes);
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace platform {

enum class file_read_status_t {
  ok,
  cannot_open,  // no such file, no access, or not a file
  read_failed,  // the file opened, but a read failed before its end
  too_large,    // the file holds more than the reader takes
};

// "ok", "cannot open", "read failed", "too large".
const char* file_read_status_text(file_read_status_t status) noexcept;

struct file_read_t {
  file_read_status_t status = file_read_status_t::cannot_open;
  std::string bytes;  // the whole file when ok; empty otherwise, never a part of it
};

// Fills what it can of `into` and sets `got` to the bytes it put there, 0 at the end of the
// file; false when the read failed.
using read_chunk_fn = std::function<bool(std::span<char> into, std::size_t& got)>;

// More than any file the component reads; a larger one is refused rather than read.
inline constexpr std::size_t kMaxWholeFile = 0x7FFFFFFF;

// Reads what `read` hands out until it reports the end of the file; `size_hint` (the size the
// file had when it was opened) only sizes the buffer.
file_read_t read_all(const read_chunk_fn& read, std::uint64_t size_hint = 0, std::size_t limit = kMaxWholeFile);

// The whole file at `path` (the system's implementation, in platform_win32 and platform_posix).
file_read_t read_whole_file(const std::filesystem::path& path, std::size_t limit = kMaxWholeFile);

}  // namespace platform
