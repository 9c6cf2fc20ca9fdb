/*
 * Formats the trace-file header: maps Windows version numbers to a system name and assembles the
 * header lines, in a fixed order, from a gathered file_header_t.
 */
#include "tracecore/file_header.h"

#include <cstdio>

namespace tracecore {

namespace {

template <class... A>
std::string format(const char* f, A... a) {
  char buf[512];
  // snprintf returns the untruncated length, so a 600-character result is cut to the 511 bytes the
  // buffer holds; a negative return gives an empty string.
  int n = std::snprintf(buf, sizeof buf, f, a...);
  if (n < 0) return {};
  return std::string(buf, std::size_t(n) < sizeof buf ? std::size_t(n) : sizeof buf - 1);
}

}  // namespace

std::string os_name(unsigned platform_id, unsigned major, unsigned minor) {
  // Checks run in order: NT major 4 matches any minor, and anything unlisted falls through to the
  // UNKNOWN text, so (2, 10, 0) gives "UNKNOWN OS(Major:10 Minor:0)".
  if (platform_id == 2) {
    if (major == 5 && minor == 1) return "WindowsXP";
    if (major == 5 && minor == 2) return "Server2003";
    if (major == 5 && minor == 0) return "Windows2000";
    if (major == 4) return "NT4";
  } else if (platform_id == 1 && major == 4) {
    if (minor == 10) return "Windows98";
    if (minor == 90) return "WindowsMe";
    if (minor == 0) return "Windows95";
  }
  return format("UNKNOWN OS(Major:%d Minor:%d)", int(major), int(minor));
}

std::string compose_header(const file_header_t& h) {
  std::string out(tracefile_magic);
  out += "Compiled: " + h.compiled_date + " " + h.compiled_time + "\r\n";
  out += "OS: " + h.os_line + "\r\n";
  out += "ServicePack: " + h.service_pack + "\r\n";
  out += "Machine name: " + h.machine_name + "\r\n";
  out += "Trace Ver: " + std::string(trace_version) + "\r\n";
  if (h.file_version) {
    const auto& v = *h.file_version;
    out += format("FileVersion: %d.%d.%d.%d\r\n", int(v[0]), int(v[1]), int(v[2]), int(v[3]));
  } else {
    out += "FileVersion: UNKNOWN\r\n";
  }
  if (h.products.empty()) out += "No Corvantis products found\r\n";
  for (const auto& p : h.products) {
    // An open error outranks a version error; only a product with neither prints its version.
    if (p.open_error)
      out += "Product: " + p.name + format(" ERROR(0x%X)\r\n", unsigned(p.open_error));
    else if (p.version_error)
      out += "Product: " + p.name + format("; Version: ERROR(0x%X)\r\n", unsigned(p.version_error));
    else
      out += "Product: " + p.name + "; Version: " + p.version + "\r\n";
  }
  out += h.local_installation ? "installation: LOCAL\r\n" : "installation: NETWORK\r\n";
  const auto& t = h.time;
  // Month comes before day, then a four-digit year and milliseconds.
  out += format("%02d/%02d/%04d %02d:%02d:%02d.%03d\r\n", t.month, t.day, t.year, t.hour, t.minute,
                t.second, t.millisecond);
  out += tracefile_header_end;
  return out;
}

}  // namespace tracecore
