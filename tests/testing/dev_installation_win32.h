// The development installation of a Windows test: a folder of its own under the build tree that
// holds copies of the development Agent (and, when asked, the settings library), named by
// "BinDir" of the product's key (32-bit view) while the object lives. The component believes an
// Agent only when its image lies below the installation directory the registry names, so a test
// that sets one runs the development Agent from it. Its "templates" folder is below the
// installation directory: manifests kept there are ones the component reads.
//
//   qvtest::dev_installation_t install({QV_DEV_AGENT_PATH, QV_QVOSET_DLL_PATH});
//   qvtest::dev_agent_t agent({"--manifests", install.win("templates")}, install.program("dev-agent.exe"));
#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "agent/settings/registry_values_win32.h"
#include "platform/utf.h"
#include "testing/windows_path.h"

namespace qvtest {

class dev_installation_t {
 public:
  explicit dev_installation_t(const std::vector<std::filesystem::path>& files) {
    static int made = 0;
    folder_ = std::filesystem::path(QV_BINARY_DIR) / "tests" /
              ("install_" + std::to_string(::GetCurrentProcessId()) + "_" + std::to_string(++made));
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    std::filesystem::create_directories(folder_ / "templates", ec);
    for (const auto& file : files)
      std::filesystem::copy_file(file, folder_ / file.filename(), std::filesystem::copy_options::overwrite_existing, ec);
    bin_dir_ = std::make_unique<agent_settings::testing::scoped_value_t>(
        HKEY_LOCAL_MACHINE, L"SOFTWARE\\Corvantis\\Applications\\ZEM", L"BinDir", KEY_WOW64_32KEY);
    bin_dir_->set(windows_path(folder_.generic_string().c_str()) + L"\\");
  }
  ~dev_installation_t() {
    bin_dir_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  dev_installation_t(const dev_installation_t&) = delete;
  dev_installation_t& operator=(const dev_installation_t&) = delete;

  std::filesystem::path path(const std::string& name = {}) const { return name.empty() ? folder_ : folder_ / name; }
  // The path as a Windows program sees it, in UTF-8 (for command lines and scenarios).
  std::string win(const std::string& name = {}) const {
    return platform::wide_to_utf8(windows_path(path(name).generic_string().c_str()));
  }
  // A copied program, as the path to start it from.
  std::string program(const std::string& name) const { return path(name).generic_string(); }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<agent_settings::testing::scoped_value_t> bin_dir_;
};

}  // namespace qvtest
