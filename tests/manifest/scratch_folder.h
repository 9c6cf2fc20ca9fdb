// A folder of its own for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/platform.h"
#include "platform/utf.h"

namespace qvtest {

class scratch_folder_t {
 public:
  scratch_folder_t()
      : path_(std::filesystem::temp_directory_path() / ("qvtest-" + platform::guid_text(platform::new_guid()))) {
    std::filesystem::create_directories(path_);
  }
  ~scratch_folder_t() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  scratch_folder_t(const scratch_folder_t&) = delete;
  scratch_folder_t& operator=(const scratch_folder_t&) = delete;

  const std::filesystem::path& path() const noexcept { return path_; }

  // Writes `bytes` as they are (no line-end translation) to `name` under the folder.
  std::filesystem::path write(const std::filesystem::path& name, std::string_view bytes) const {
    std::filesystem::path p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

 private:
  std::filesystem::path path_;
};

// A path as UTF-16, the form the component's path interfaces take.
inline std::u16string u16_path(const std::filesystem::path& p) {
  auto u8 = p.u8string();
  return platform::utf8_to_utf16(std::string(u8.begin(), u8.end()));
}

}  // namespace qvtest
