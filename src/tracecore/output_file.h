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

 private:
  std::filesystem::path path_;
  bool create_new_;
  platform::win32::unique_file file_;
};

}  // namespace tracecore
