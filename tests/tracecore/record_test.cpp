// The record layout and its text transform.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "tracecore/record_codec.h"
#include "tracecore/record_transform.h"

using namespace tracecore;

TEST(RecordTransform, BlockFunctionMatchesPublishedVectors) {
  // Published XTEA vectors (32 cycles), words taken big-endian from the listed bytes.
  struct { std::array<std::uint32_t, 4> key; std::array<std::uint32_t, 2> plain, cipher; } cases[] = {
      {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}, {0x41424344, 0x45464748}, {0x497DF3D0, 0x72612CB5}},
      {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}, {0x41414141, 0x41414141}, {0xE78F2D13, 0x744341D8}},
      {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}, {0x5A5B6E27, 0x8948D77F}, {0x41414141, 0x41414141}},
      {{0, 0, 0, 0}, {0x41424344, 0x45464748}, {0xA0390589, 0xF8B8EFA5}},
      {{0, 0, 0, 0}, {0x41414141, 0x41414141}, {0xED23375A, 0x821A8C2D}},
  };
  for (auto& c : cases) {
    std::uint32_t v[2] = {c.plain[0], c.plain[1]};
    // Enciphers the two-word block in place with the four-word key.
    xtea_encipher(v, c.key.data());
    EXPECT_EQ(v[0], c.cipher[0]);
    EXPECT_EQ(v[1], c.cipher[1]);
  }
}

TEST(RecordTransform, IsItsOwnInverseAndHidesTheText) {
  // apply works in place with a stream that starts again on every call, so a second apply with the
  // same object gives the text back.
  record_transform_t t;
  for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 16u, 349u, 1197u}) {
    std::string text(n, 'a');
    std::string work = text;
    t.apply(reinterpret_cast<std::uint8_t*>(work.data()), work.size());
    // Change is checked only from one full eight-byte block upwards.
    if (n >= 8) {
      EXPECT_NE(work, text) << n;
    }
    // Equal plain blocks at different places give different bytes: the stream moves on.
    if (n >= 16) {
      EXPECT_NE(work.substr(0, 8), work.substr(8, 8)) << n;
    }
    t.apply(reinterpret_cast<std::uint8_t*>(work.data()), work.size());
    EXPECT_EQ(work, text) << n;
  }
  // Another key gives another stream.
  const std::uint32_t other_key[4] = {1, 2, 3, 4};
  // Takes the key, then the two words of the initial block.
  record_transform_t other(other_key, 5, 6);
  std::string a(16, 'x'), b(16, 'x');
  t.apply(reinterpret_cast<std::uint8_t*>(a.data()), a.size());
  other.apply(reinterpret_cast<std::uint8_t*>(b.data()), b.size());
  EXPECT_NE(a, b);
}

TEST(RecordCodec, EncodesTheLayoutAndDecodesItBack) {
  record_transform_t t;
  std::string text = "found 3 controls \xC3\xA9";
  // record_size gives the exact length, and encode returns the bytes it wrote, or 0 when it
  // refuses.
  std::vector<std::uint8_t> buf(record_size(text));
  ASSERT_EQ(encode_record(buf, 0x01020304u, 'U', text, t), buf.size());
  // Layout: thread id little-endian in bytes 0 to 3 (0x01020304 puts 04 first and 01 last), kind
  // in byte 4, text length little-endian in bytes 5 and 6 (19 here, so byte 6 is 0), then the
  // transformed text.
  EXPECT_EQ(buf[0], 0x04);
  EXPECT_EQ(buf[3], 0x01);
  EXPECT_EQ(buf[4], 'U');
  EXPECT_EQ(buf[5], text.size());
  EXPECT_EQ(buf[6], 0);
  EXPECT_NE(std::string(buf.begin() + 7, buf.end()), text) << "text bytes must be transformed";

  platform::byte_reader in(buf.data(), buf.size());
  decoded_record_t r;
  ASSERT_EQ(decode_record(in, t, r), decode_status_t::ok);
  EXPECT_EQ(r.thread, 0x01020304u);
  EXPECT_EQ(r.kind, 'U');
  EXPECT_EQ(r.text, text);
  // The first decode consumed the whole record, so the next one finds the end.
  EXPECT_EQ(decode_record(in, t, r), decode_status_t::end);
}

TEST(RecordCodec, RefusesWhatDoesNotFitAndReportsCutRecords) {
  record_transform_t t;
  std::vector<std::uint8_t> small(10);
  // Ten bytes cannot hold the seven header bytes and four of text; a text over record_max_text is
  // refused even when the buffer has room.
  EXPECT_EQ(encode_record(small, 1, 'U', "four", t), 0u);
  std::string huge(record_max_text + 1, 'x');
  std::vector<std::uint8_t> big(record_size(huge));
  EXPECT_EQ(encode_record(big, 1, 'U', huge, t), 0u);

  std::vector<std::uint8_t> buf(record_size("hello"));
  ASSERT_NE(encode_record(buf, 9, 'D', "hello", t), 0u);
  // Every prefix shorter than the record decodes as truncated and leaves the reader at position 0.
  for (std::size_t cut = 1; cut < buf.size(); ++cut) {
    platform::byte_reader in(buf.data(), cut);
    decoded_record_t r;
    EXPECT_EQ(decode_record(in, t, r), decode_status_t::truncated) << cut;
    EXPECT_EQ(in.position(), 0u) << "a cut record leaves the reader where it was";
  }
}

TEST(RecordTransform, IsOutputFeedbackFromTheInitialBlockAtEveryLength) {
  // Reference: the plain output-feedback construction, block after block, little-endian bytes.
  const std::uint32_t key[4] = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
  record_transform_t t(key, 0xDEADBEEF, 0x0BADF00D);
  constexpr std::size_t c = record_transform_t::cached_bytes;
  // Lengths on each side of cached_bytes and far past it, all from one transform object, each
  // expected to start from the initial block.
  for (std::size_t n : {std::size_t(1), std::size_t(13), c - 1, c, c + 3, std::size_t(5000)}) {
    std::vector<std::uint8_t> expected(n), got(n, 0);
    // Reference: encipher the block, take its two words as eight little-endian bytes, then
    // encipher that output again for the next eight, and so on.
    std::uint32_t block[2] = {0xDEADBEEF, 0x0BADF00D};
    for (std::size_t pos = 0; pos < n; pos += 8) {
      xtea_encipher(block, key);
      for (std::size_t i = 0; i < 8 && pos + i < n; ++i)
        expected[pos + i] = std::uint8_t(block[i / 4] >> (8 * (i % 4)));
    }
    // got starts as zeros, so after apply it holds the stream itself.
    t.apply(got.data(), got.size());
    EXPECT_EQ(got, expected) << n;
  }
}
