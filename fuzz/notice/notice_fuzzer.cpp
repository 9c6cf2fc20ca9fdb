// Any bytes as the content of the Agent's "BLOCK_TO_FF" mapping, taken the way the component
// takes a notice: the length word checked against the view, the block copied, parsed into a
// storage and every notice record filled from it. The copy is exactly the bytes the word names
// and never reaches beyond the view; the heap stays within a small multiple of the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "agent/channel/transfer_block.h"
#include "agent/storage/message_codec.h"
#include "../common/resource_bound.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzbound::heap_meter_t heap;
  {
    const agent_channel::received_block_t block = agent_channel::read_agent_block({data, size});
    if (size < 4) {
      check(block.empty());
    } else {
      std::uint32_t length = 0;
      std::memcpy(&length, data, 4);  // the fuzz hosts are little-endian, as the layout is
      if (length > size - 4) check(block.empty());
      else check(block.bytes().size() == length && (length == 0 || std::memcmp(block.bytes().data(), data + 4, length) == 0));
    }

    ffactions::CInMemStorage st;
    (void)ffactions::read_block(block.bytes(), st);
    ffactions::aborted_notice_t aborted;
    ffactions::decode(st, aborted);
    ffactions::version_notice_t version;
    ffactions::decode(st, version);
    ffactions::highlight_notice_t highlight;
    ffactions::decode(st, highlight);
    ffactions::data_notice_t notice;
    (void)ffactions::decode(st, notice);
    if (block.empty()) {
      check(aborted == ffactions::aborted_notice_t{} && version == ffactions::version_notice_t{} &&
            highlight == ffactions::highlight_notice_t{} && notice.data.items.empty());
    }
  }
  heap.check(size, 64, 256 * 1024);
  return 0;
}
