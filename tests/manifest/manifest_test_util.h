// Helpers shared by the manifest tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "manifest/model.h"
#include "manifest/reader.h"
#include "manifest/writer.h"

namespace manifest_test {

// Loads XML text that is expected to load.
inline manifests::manifest load(std::string_view xml, const char* name = "test.xml") {
  manifests::manifest m;
  EXPECT_TRUE(manifests::loadM_properlyS(name, xml, m)) << xml;
  return m;
}

// Wraps form content in a one-form manifest.
inline std::string one_form(std::string_view inner) {
  return "<manifest><forms><form>" + std::string(inner) + "</form></forms></manifest>";
}

inline std::string fixture(const std::string& name) {
  return std::string(QV_FIXTURES_DIR) + "/manifests/" + name;
}

// A scratch directory of its own for one test, removed at the end.
class scratch_dir_t {
 public:
  explicit scratch_dir_t(const std::string& tag) {
    dir_ = std::filesystem::temp_directory_path() /
           ("qv_manifest_" + tag + "_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~scratch_dir_t() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path write(const std::string& name, std::string_view bytes) const {
    auto p = dir_ / name;
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return p;
  }
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

}  // namespace manifest_test
