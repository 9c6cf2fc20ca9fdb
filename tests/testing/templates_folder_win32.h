// A folder of a Windows test's own below the roaming templates directory of the Wine prefix's
// user ("%APPDATA%\Corvantis\ZEM\Templates\"): one of the folders whose manifests the component
// reads, for tests that keep the development Agent's manifests without an installation
// directory of their own. Removed, with what it holds, when the object goes.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/utf.h"

namespace qvtest {

class templates_folder_t {
 public:
  explicit templates_folder_t(const std::string& name) {
    wchar_t appdata[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH);
    folder_ = std::filesystem::path(appdata) / L"Corvantis" / L"ZEM" / L"Templates" /
              platform::utf8_to_wide(name + "_" + std::to_string(::GetCurrentProcessId()));
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    std::filesystem::create_directories(folder_, ec);
  }
  ~templates_folder_t() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  templates_folder_t(const templates_folder_t&) = delete;
  templates_folder_t& operator=(const templates_folder_t&) = delete;

  std::filesystem::path path(const std::string& name = {}) const {
    return name.empty() ? folder_ : folder_ / platform::utf8_to_wide(name);
  }
  // The path in UTF-8, as a Windows program takes it on its command line.
  std::string win(const std::string& name = {}) const { return platform::wide_to_utf8(path(name).wstring()); }

 private:
  std::filesystem::path folder_;
};

}  // namespace qvtest
