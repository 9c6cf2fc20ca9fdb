#include "tracecore/file_output_win32.h"

#include "tracecore/file_header_win32.h"

namespace tracecore {

outputstoragefile_t::outputstoragefile_t(std::filesystem::path path, bool create_new)
    : path_(std::move(path)), create_new_(create_new) {}

bool outputstoragefile_t::open() {
  // Append-only access makes every write land at the current end of the file, even when other
  // processes append to the same shared file between our writes.
  file_.reset(::CreateFileW(path_.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            create_new_ ? CREATE_ALWAYS : OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file_) return false;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file_.get(), &size)) return false;
  seen_size_ = size.QuadPart;
  if (size.QuadPart == 0) {
    std::string header = compose_header(gather_file_header(tracer_module()));
    if (!append(reinterpret_cast<const std::uint8_t*>(header.data()), header.size())) return false;
  } else {
    expected_end_ = size.QuadPart;
  }
  return true;
}

bool outputstoragefile_t::appended_by_others() {
  // A file of its own (the name carries the process ID) has no other writer.
  if (create_new_) return false;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file_.get(), &size)) return true;
  seen_size_ = size.QuadPart;
  return size.QuadPart != expected_end_;
}

bool outputstoragefile_t::append(const std::uint8_t* data, std::size_t size) {
  DWORD written = 0;
  if (!::WriteFile(file_.get(), data, DWORD(size), &written, nullptr) || written != size) return false;
  // Records of this process are serialised, so only another process can have written between
  // the size check and this write; the next check then sees a different end.
  expected_end_ = seen_size_ + std::int64_t(size);
  seen_size_ = expected_end_;
  return true;
}

}  // namespace tracecore
