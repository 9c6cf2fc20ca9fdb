// The text header at the start of every trace file, composed from values the Win32 side
// gathers (system, machine, module version, installed products). Every line ends in CRLF;
// the header ends with the line ".".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tracecore {

constexpr std::string_view tracefile_magic = "trace3\r\n";
constexpr std::string_view tracefile_header_end = ".\r\n";
constexpr std::string_view trace_version = "3.0.2";

struct product_info_t {
  std::string name;
  std::string version;               // when both errors are 0
  std::uint32_t version_error = 0;   // the version value could not be read
  std::uint32_t open_error = 0;      // the product's key could not be opened
};

struct file_header_t {
  std::string compiled_date;  // the tracer's build date and time
  std::string compiled_time;
  std::string os_line;        // os_line(...) without "OS: " and CRLF
  std::string service_pack;
  std::string machine_name;
  std::optional<std::array<unsigned, 4>> file_version;
  std::vector<product_info_t> products;
  bool local_installation = false;
  platform::local_time_t time;
};

// "WindowsXP", "Server2003", ... or "UNKNOWN OS(Major:%d Minor:%d)". platform_id is 2 for the
// NT family and 1 for the older family.
std::string os_name(unsigned platform_id, unsigned major, unsigned minor);

std::string compose_header(const file_header_t& h);

}  // namespace tracecore
