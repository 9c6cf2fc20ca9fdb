// The transfer blocks byte for byte, their bounds, and the checked reading of the Agent's block.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "agent/channel/channel_names.h"
#include "agent/channel/transfer_block.h"
#include "tracecore/test_sink.h"

namespace {

using namespace agent_channel;
using bytes_t = std::vector<std::uint8_t>;

// Packs each 32-bit word as four bytes, least significant first, so 0xC123 becomes 23 C1 00 00.
// The expected block layouts below are spelled out with it.
bytes_t le32s(std::initializer_list<std::uint32_t> words) {
  bytes_t out;
  for (std::uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  return out;
}

// Takes the left operand by value and appends the right one to that copy, so layouts read as head
// + name + NUL without changing either operand.
bytes_t operator+(bytes_t a, const bytes_t& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gives the characters with no terminator. Where a NUL is expected, the cases append it
// themselves, so its presence and position are checked explicitly.
bytes_t text_bytes(std::string_view s) { return bytes_t(s.begin(), s.end()); }

// Block sizes follow from the cases. Kind 1 is eight words, so 32 bytes. Kind 2 is the 16-byte
// head, the name and one NUL: "C:\a.txt" gives 16 + 8 + 1 = 25 bytes. Kind 3 is five words, so 20
// bytes. Every size is below the 64-byte buffer, so the byte just past the block can always be
// inspected.
TEST(TransferBlocks, EachKindIsWrittenAtOffsetZeroWithItsLayout) {
  const struct {
    const char* what;
    // Receives the whole buffer as a span and returns the number of bytes it wrote, with 0 meaning
    // refused.
    std::function<std::size_t(std::span<std::uint8_t>)> write;
    bytes_t expected;
  } cases[] = {
      {.what = "kind 1: reserved word 0, handle, message, wParam, lParam, result 0",
       .write = [](auto out) { return write_relay_block(out, {0x1111, 0xABCD, 0xC123, 7, 0xFFFFFFFF}); },
       .expected = le32s({1, 0x1111, 0, 0xABCD, 0xC123, 7, 0xFFFFFFFF, 0})},
      {.what = "kind 2: the name and one NUL after the 16-byte head",
       .write = [](auto out) { return write_text_block(out, 0x2222, 0x10, 0xC200, "C:\\a.txt"); },
       .expected = le32s({2, 0x2222, 0x10, 0xC200}) + text_bytes("C:\\a.txt") + bytes_t{0}},
      {.what = "kind 2 with an empty name: the NUL alone",
       .write = [](auto out) { return write_text_block(out, 1, 2, 3, ""); },
       .expected = le32s({2, 1, 2, 3}) + bytes_t{0}},
      {.what = "kind 3: the block code at 16",
       .write = [](auto out) { return write_storage_block(out, 0x3333, 0x20, 0xC300, 6); },
       .expected = le32s({3, 0x3333, 0x20, 0xC300, 6})},
      {.what = "window handles travel as their low 32 bits",
       .write = [](auto out) {
         // On 32-bit builds the mask makes the constant fit the handle type. Either way, the block
         // carries only the low 32 bits, 0x00012345.
         return write_storage_block(out, 1, static_cast<window_handle_t>(0xFFFFFFFF00012345ull & UINTPTR_MAX), 2, 3);
       },
       .expected = le32s({3, 1, 0x00012345, 2, 3})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The buffer holds an earlier, longer block: the new one overwrites its start.
    bytes_t buffer(64, 0xEE);
    // A fatal assertion is used here because the next two checks index by the expected size. With
    // a wrong length they would compare the wrong bytes.
    ASSERT_EQ(c.write(buffer), c.expected.size());
    EXPECT_EQ(bytes_t(buffer.begin(), buffer.begin() + c.expected.size()), c.expected);
    // Catches any write past the returned length, such as a padding word or a second NUL, which
    // would otherwise be hidden inside the old block's bytes.
    EXPECT_EQ(buffer[c.expected.size()], 0xEE) << "wrote past its block";
  }
}

// Each write sees a span of exactly `space` bytes inside a vector 8 bytes larger. Returning 0 is
// not enough: every byte, including the 8 spare ones, must still be 0xEE. This rules out a writer
// that puts down the head before it finds the name does not fit.
TEST(TransferBlocks, ABlockThatDoesNotFitIsRefusedAndNothingIsWritten) {
  const struct {
    const char* what;
    std::size_t space;
    std::function<std::size_t(std::span<std::uint8_t>)> write;
  } cases[] = {
      {.what = "kind 1 one byte short", .space = relay_block_size - 1,
       .write = [](auto out) { return write_relay_block(out, {}); }},
      {.what = "kind 2: the name fills the space, no room for its NUL", .space = text_head_size + 5,
       .write = [](auto out) { return write_text_block(out, 1, 2, 3, "12345"); }},
      {.what = "kind 2: a name longer than the whole buffer", .space = 4096,
       .write = [](auto out) { return write_text_block(out, 1, 2, 3, std::string(5000, 'n')); }},
      {.what = "kind 3 one byte short", .space = storage_block_size - 1,
       .write = [](auto out) { return write_storage_block(out, 1, 2, 3, 4); }},
      {.what = "text payload without room for its NUL", .space = 3,
       .write = [](auto out) { return write_text_payload(out, "abc"); }},
      {.what = "block payload without room for the length word", .space = 10,
       .write = [](auto out) { return write_block_payload(out, bytes_t(8, 1)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bytes_t buffer(c.space + 8, 0xEE);
    // The span ends at `space`, so the writer cannot see the 8 guard bytes after it.
    EXPECT_EQ(c.write(std::span<std::uint8_t>(buffer.data(), c.space)), 0u);
    // Compares the whole vector, so a write into the guard bytes fails the case too.
    EXPECT_EQ(buffer, bytes_t(c.space + 8, 0xEE));
  }
}

// Covers the exact boundary. The name is buffer_size − head − 1 characters long, so head + name +
// NUL fills the Agent's buffer to its last byte. With 4096 bytes and the 16-byte head, that is
// 4079 characters.
TEST(TransferBlocks, NameThatJustFitsTheAgentsBufferIsWritten) {
  bytes_t buffer(channel_names.buffer_size);
  const std::string name(channel_names.buffer_size - text_head_size - 1, 'x');
  EXPECT_EQ(write_text_block(buffer, 1, 2, 3, name), buffer.size());
  // The last byte is the NUL, so the terminator landed at the very end and not one byte early.
  EXPECT_EQ(buffer.back(), 0);
}

// The text payload is the characters plus one NUL, so "hello" takes 6 bytes. The block payload is
// a 4-byte little-endian length word followed by the bytes, so 100 bytes become 104.
TEST(TransferBlocks, PayloadsAreTheTextWithItsNulAndTheBlockBehindItsLength) {
  bytes_t text(text_payload_size("hello"));
  EXPECT_EQ(write_text_payload(text, "hello"), 6u);
  EXPECT_EQ(text, text_bytes("hello") + bytes_t{0});

  bytes_t block(100);
  // Each byte holds its own index, so a payload shifted by even one byte would not compare equal.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i);
  bytes_t payload(block_payload_size(block.size()));
  ASSERT_EQ(payload.size(), 104u);
  EXPECT_EQ(write_block_payload(payload, block), 104u);
  EXPECT_EQ(payload, le32s({100}) + block);
}

// One 4096-byte buffer is reused, with each write overwriting the start. The reader skips kind 1's
// reserved second word and returns zero or empty for fields a kind does not carry. The result of
// kind 1 reads as 0 because the writer always stores 0 there.
TEST(TransferBlocks, TheAgentReadsBackWhatWasWritten) {
  bytes_t buffer(4096);
  ASSERT_NE(write_relay_block(buffer, {11, 22, 33, 44, 55}), 0u);
  EXPECT_EQ(read_transfer_block(buffer),
            (transfer_t{.kind = 1, .sender_pid = 11, .target = 22, .message = 33, .wparam = 44, .lparam = 55, .result = 0, .name = {}, .code = 0}));
  ASSERT_NE(write_text_block(buffer, 1, 2, 3, "name"), 0u);
  EXPECT_EQ(read_transfer_block(buffer), (transfer_t{.kind = 2, .sender_pid = 1, .target = 2, .message = 3, .wparam = 0, .lparam = 0, .result = 0, .name = "name", .code = 0}));
  ASSERT_NE(write_storage_block(buffer, 1, 2, 3, 6), 0u);
  EXPECT_EQ(read_transfer_block(buffer), (transfer_t{.kind = 3, .sender_pid = 1, .target = 2, .message = 3, .wparam = 0, .lparam = 0, .result = 0, .name = {}, .code = 6}));
}

// Each buffer must read as nothing. Kinds 0 and 4 lie outside 1 to 3. Seven kind 1 words are 28 of
// the 32 bytes. A kind 2 name runs to the end without its NUL. Kind 3 stops at 16 bytes, where its
// code would start. A lone word is under eight bytes.
TEST(TransferBlocks, UnreadableBlocksGiveNothing) {
  const struct {
    const char* what;
    bytes_t buffer;
  } cases[] = {
      {.what = "unknown kind", .buffer = le32s({4, 1, 2, 3, 4, 5, 6, 7})},
      {.what = "kind 0", .buffer = le32s({0, 1, 2, 3, 4, 5, 6, 7})},
      {.what = "kind 1 cut short", .buffer = le32s({1, 1, 2, 3, 4, 5, 6})},
      {.what = "kind 2 name without its NUL", .buffer = le32s({2, 1, 2, 3}) + text_bytes("abc")},
      {.what = "kind 3 without its code", .buffer = le32s({3, 1, 2, 3})},
      {.what = "fewer than eight bytes", .buffer = le32s({3})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(read_transfer_block(c.buffer).has_value());
  }
}

// The leading word gives the block length, and only that many bytes after it are copied. A view
// that cannot hold the word plus that length is refused, with one error trace naming BLOCK_TO_FF.
// For example, length 4 needs 8 bytes, but that view has 7. A length near the top of the 32-bit
// range must be refused the same way.
TEST(AgentBlock, LengthWordIsCheckedAgainstTheMappedView) {
  const struct {
    const char* what;
    bytes_t view;
    bytes_t expected;     // the copy handed over
    bool refused;         // an error trace and an empty block
  } cases[] = {
      {.what = "length and bytes exactly fill the view", .view = le32s({3}) + bytes_t{1, 2, 3},
       .expected = {1, 2, 3}, .refused = false},
      {.what = "the view is larger than the block (a whole page): the rest is not copied",
       .view = le32s({2}) + bytes_t{9, 8, 7, 6, 5}, .expected = {9, 8}, .refused = false},
      {.what = "length 0: an empty block, no complaint", .view = le32s({0}) + bytes_t(12, 0xAA), .expected = {},
       .refused = false},
      {.what = "a length one byte beyond the view", .view = le32s({4}) + bytes_t{1, 2, 3}, .expected = {},
       .refused = true},
      {.what = "a length far beyond the view", .view = le32s({0xFFFFFFF0}) + bytes_t(60, 1), .expected = {},
       .refused = true},
      {.what = "a view too small for the length word", .view = bytes_t{1, 0, 0}, .expected = {}, .refused = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The capture is made before the read, so the read's trace lines are collected in it for this
    // case alone.
    tracecore::testing::capture_t trace;
    const received_block_t block = read_agent_block(c.view);
    // The received block exposes its bytes as a range, which is copied into a vector to compare
    // with the expected copy.
    EXPECT_EQ(bytes_t(block.bytes().begin(), block.bytes().end()), c.expected);
    std::size_t errors = 0;
    // Only error lines that name the Agent's block are counted, so other trace output cannot
    // satisfy or spoil the count.
    for (const auto& line : trace.lines())
      if (line.kind == 'E' && line.text.find("BLOCK_TO_FF") != std::string::npos) ++errors;
    EXPECT_EQ(errors, c.refused ? 1u : 0u) << trace.dump();
  }
}

// The default set carries the N letter in its names, while names_a and names_b carry A and B. The
// buffer size and the three payload names are the same in every set.
TEST(ChannelNames, OnlyTheChannelLetterDiffersBetweenTheSets) {
  EXPECT_EQ(channel_names.mutex, u"QVMAX_NIPC_MUTEX");
  EXPECT_EQ(channel_names.ack_event, u"QVMAX_NIPC_BUFFER_READY");
  EXPECT_EQ(channel_names.ready_event, u"QVMAX_NIPC_DATA_READY");
  EXPECT_EQ(channel_names.buffer, u"QVMAX_NIPC_BUFFER");
  // The three sets are checked through pointers to the same type, so the shared fields are
  // compared one by one in each.
  for (const name_set_t* set : {&names_a, &names_b, &names_n}) {
    EXPECT_EQ(set->buffer_size, 4096u);
    EXPECT_EQ(set->text_payload, u"QVTEMPLATE");
    EXPECT_EQ(set->block_payload, u"BLOCK_TO_QV");
    EXPECT_EQ(set->agent_block, u"BLOCK_TO_FF");
  }
  EXPECT_EQ(names_a.mutex, u"QVMAX_AIPC_MUTEX");
  EXPECT_EQ(names_b.ready_event, u"QVMAX_BIPC_DATA_READY");
}

}  // namespace
