// The trace-file output of modes 2 and 3: opens the file on the first record and writes the
// header when the file is empty; the records themselves are the portable base's work.
#pragma once

#include <windows.h>

#include <filesystem>

#include "platform/win32_raii.h"
#include "tracecore/file_output.h"

namespace tracecore {

class outputstoragefile_t final : public outputstoragefilebase_t {
 public:
  // create_new: mode 3, the file is created anew; otherwise it is opened or created and
  // appended to (mode 2, shared by processes).
  outputstoragefile_t(std::filesystem::path path, bool create_new);

 protected:
  bool open() override;
  bool append(const std::uint8_t* data, std::size_t size) override;
  bool appended_by_others() override;

 private:
  std::filesystem::path path_;
  bool create_new_;
  platform::win32::unique_file file_;
  // Shared file: where this output expects the end of the file, and the size last seen.
  std::int64_t expected_end_ = -1;
  std::int64_t seen_size_ = -1;
};

}  // namespace tracecore
