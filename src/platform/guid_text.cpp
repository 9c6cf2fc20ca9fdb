/*
 * Formats a GUID in braced, uppercase hexadecimal form; its 38 characters and the terminator fit
 * the 40-byte buffer.
 */
#include <cstdio>

#include "platform/platform.h"

namespace platform {

std::string guid_text(const guid_t& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                unsigned(g.data1), unsigned(g.data2), unsigned(g.data3), g.data4[0], g.data4[1],
                g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return buf;
}

}  // namespace platform
