// Fuzz target for the page-snapshot loader: snapshot files come from the capture script, from
// saved pages and from whoever hands one to the page lab. Whatever the text, the loader returns
// a page or throws snapshot_error, and the heap it holds at its peak (the page included) stays a
// fixed multiple of the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../common/resource_bound.h"
#include "docmodel/page.h"
#include "docmodel/snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzzbound::heap_meter_t heap;
  try {
    docmodel::page_t page = docmodel::parse_snapshot(text);
    if (page.documents().empty()) std::abort();
    (void)page.by_id("user");
    heap.check(size, 96, 256 * 1024);
  } catch (const docmodel::snapshot_error&) {
    heap.check(size, 96, 256 * 1024);
  }
  return 0;
}
