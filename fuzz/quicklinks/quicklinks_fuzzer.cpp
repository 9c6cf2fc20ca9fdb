// Fuzz target for the quick-link file: its bytes read as the component reads them (UTF-8 or
// UTF-16LE with a mark), the records, their numbering and the visible list. Records are kept
// only when they hold something, numbered 0, 1, 2, ... in order, and the visible list names
// records in file order; the heap stays within a fixed multiple of the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../common/resource_bound.h"
#include "manifest/quicklinks/quicklink_file.h"
#include "manifest/quicklinks/quicklink_visibility.h"
#include "manifest/textfiles/text_lines.h"
#include "platform/utf.h"

namespace {

// Deterministic answers: an application exists when its path has an odd length; "%X%" expands
// to a short text.
class fuzz_environment_t final : public manifests::quicklinks::quicklink_environment_t {
 public:
  bool exists(std::u16string_view path) override { return path.size() % 2 == 1; }
  std::string expand(std::string_view text) override {
    std::string out(text);
    for (std::size_t at; (at = out.find("%X%")) != std::string::npos;) out.replace(at, 3, "c:\\x");
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz_environment_t environment;
  manifests::quicklinks::quicklink_list_t list;
  {
    fuzzbound::heap_meter_t heap;
    list = manifests::quicklinks::parse_quicklinks(manifests::textfiles::split_text_lines(bytes), environment);
    manifests::quicklinks::settle_visible(
        list, {[](std::u16string_view p) {
                 std::u16string s = platform::ascii_lower(p);
                 if (s.starts_with(u"t:")) s.replace(0, 2, u"zek::");
                 return s;
               },
               [&](std::string_view t) { return environment.expand(t); }});
    heap.check(size, 96, 256 * 1024);
  }
  for (std::size_t i = 0; i < list.records.size(); ++i) {
    const auto& r = list.records[i];
    if (r.index != static_cast<std::int32_t>(i) || !r.worth_keeping()) std::abort();
    if (r.kind == 2 && r.dlgpath.empty()) std::abort();
    if (r.kind < 0 || r.kind > 2) std::abort();
  }
  for (std::size_t i = 0; i < list.visible.size(); ++i) {
    if (list.visible[i] >= list.records.size()) std::abort();
    if (i > 0 && list.visible[i] <= list.visible[i - 1]) std::abort();
  }
  if (list.records.empty() && (!list.zemurls.empty() || !list.zemdlgpaths.empty() || !list.visible.empty()))
    std::abort();
  return 0;
}
