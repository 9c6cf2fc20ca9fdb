// Fuzz target for the don't-prompt list file: its bytes read as the component reads them, the
// list parsed, written back and read again must give the same list (also through UTF-16 with
// a mark when the written text is valid UTF-8); the heap stays within a fixed multiple of the
// file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../common/resource_bound.h"
#include "manifest/textfiles/prompt_list.h"
#include "manifest/textfiles/text_lines.h"
#include "platform/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  manifests::textfiles::prompt_list_t list;
  std::string written;
  {
    fuzzbound::heap_meter_t heap;
    list = manifests::textfiles::parse_prompt_list(manifests::textfiles::split_text_lines(bytes));
    written = manifests::textfiles::write_prompt_list(list);
    heap.check(size, 96, 256 * 1024);
  }
  if (manifests::textfiles::parse_prompt_list(manifests::textfiles::split_text_lines(written)) != list) std::abort();

  std::u16string wide = platform::utf8_to_utf16(written);
  if (platform::utf16_to_utf8(wide) == written) {
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : wide) {
      utf16.push_back(static_cast<char>(c & 0xFF));
      utf16.push_back(static_cast<char>(c >> 8));
    }
    if (manifests::textfiles::parse_prompt_list(manifests::textfiles::split_text_lines(utf16)) != list) std::abort();
  }
  return 0;
}
