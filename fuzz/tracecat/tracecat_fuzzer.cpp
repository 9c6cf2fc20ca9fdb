// tracecat's reader on arbitrary bytes: it must never read outside them, and what it reports
// must be consistent with what it kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tracecat/trace_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = tracecat::read_trace(std::string_view(reinterpret_cast<const char*>(data), size));
  if (file.status == tracecat::read_status_t::ok && !file.error.empty()) std::abort();
  if (file.status != tracecat::read_status_t::ok && file.error.empty()) std::abort();
  std::size_t total = 0;
  for (const auto& r : file.records) {
    if (r.offset >= size || r.text.size() > size) std::abort();
    total += tracecat::format_record(r).size();
  }
  return total == 1 ? 1 : 0;
}
