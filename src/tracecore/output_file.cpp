#include "tracecore/output_file.h"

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
  if (size.QuadPart == 0) {
    std::string header = compose_header(gather_file_header(tracer_module()));
    if (!append(reinterpret_cast<const std::uint8_t*>(header.data()), header.size())) return false;
  }
  return true;
}

bool outputstoragefile_t::append(const std::uint8_t* data, std::size_t size) {
  DWORD written = 0;
  return ::WriteFile(file_.get(), data, DWORD(size), &written, nullptr) && written == size;
}

}  // namespace tracecore
