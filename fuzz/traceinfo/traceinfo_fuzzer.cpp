// Fuzz target for the text a configuration tool hands to settraceinfo: parsed for the component
// and applied to a mask. The parse holds no more than a small multiple of the text, counts no
// more unknown tokens than the text has bytes, and its result follows the documented rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../common/resource_bound.h"
#include "tracecore/trace_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tracecore::settrace_request_t request;
  {
    fuzzbound::heap_meter_t heap;
    request = tracecore::parse_settraceinfo(text, "qvffcli");
    heap.check(size, 4, 4096);
  }
  if (request.unknown_tokens > size) std::abort();
  auto change = tracecore::apply_settrace(request, 0x00800000u, std::nullopt);
  switch (request.action) {
    case tracecore::settrace_request_t::none:
      if (change.write || change.result != 0x00800000) std::abort();
      break;
    case tracecore::settrace_request_t::clear:
      if (!change.write || change.mask != 0 || change.result != -1) std::abort();
      break;
    case tracecore::settrace_request_t::set_all:
      if (!change.write || change.mask != 0xFFFFFFFFu || change.result != -1) std::abort();
      break;
    case tracecore::settrace_request_t::restore:
      if (change.result != -1) std::abort();
      break;
    case tracecore::settrace_request_t::set_mask:
      if (!change.write || change.mask != request.mask || change.result != int(request.mask)) std::abort();
      break;
  }
  return 0;
}
