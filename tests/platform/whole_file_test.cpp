// Reading a file whole through a reader: a read that fails part way is an error result with
// nothing of the file kept, never a fault in the middle of what parses the bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/whole_file.h"

namespace {

using platform::file_read_status_t;

// Hands out `content` in chunks of at most `chunk` bytes; fails on read number `fail_at` (0:
// never).
struct scripted_reader_t {
  // Handed out in order; `at` is the offset of the next byte to give.
  std::string content;
  std::size_t chunk = 7;
  int fail_at = 0;
  std::size_t at = 0;
  int reads = 0;
  bool operator()(std::span<char> into, std::size_t& got) {
    // `reads` counts every call, failing ones included, so a fail_at of 1 fails the very first
    // read.
    if (++reads == fail_at) return false;
    // The smallest of the chunk, the room given and what is left; with chunk 7, 4096 bytes of room
    // and 3 left, got is 3, and at the end it is 0 with true returned.
    got = std::min({chunk, into.size(), content.size() - at});
    std::memcpy(into.data(), content.data() + at, got);
    at += got;
    return true;
  }
};

TEST(ReadAll, ReadsEveryChunkUpToTheEnd) {
  const std::string content(200000, 'x');
  const struct {
    const char* what;
    std::size_t chunk;
    // The size handed to read_all up front; the third case announces 1000 of 200000 bytes, so
    // reading must go on past the hint.
    std::uint64_t hint;
  } cases[] = {
      {.what = "small chunks, size known", .chunk = 7, .hint = content.size()},
      {.what = "large chunks, no size known", .chunk = 100000, .hint = 0},
      {.what = "the file grew after it was opened", .chunk = 4096, .hint = 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scripted_reader_t reader{.content = content, .chunk = c.chunk};
    // std::ref makes read_all call this reader, so its `at` and `reads` advance in the test's own
    // object.
    const platform::file_read_t file = platform::read_all(std::ref(reader), c.hint);
    EXPECT_EQ(file.status, file_read_status_t::ok);
    EXPECT_EQ(file.bytes, content);
  }
}

TEST(ReadAll, AReadThatFailsIsAnErrorResultWithNothingKept) {
  // Failing at read 1, 2 or 5 covers a failure before any byte, after one chunk of 10, and after
  // 40 bytes.
  for (int fail_at : {1, 2, 5}) {
    SCOPED_TRACE(fail_at);
    scripted_reader_t reader{.content = std::string(100, 'm'), .chunk = 10, .fail_at = fail_at};
    const platform::file_read_t file = platform::read_all(std::ref(reader), 100);
    EXPECT_EQ(file.status, file_read_status_t::read_failed);
    EXPECT_TRUE(file.bytes.empty());
  }
}

TEST(ReadAll, AReaderThatClaimsMoreThanItWasGivenIsAFailedRead) {
  const platform::file_read_t file = platform::read_all([](std::span<char> into, std::size_t& got) {
    // A count one past the span's size must come back as read_failed.
    got = into.size() + 1;
    return true;
  });
  EXPECT_EQ(file.status, file_read_status_t::read_failed);
}

// The third argument is the limit: 50 bytes against 40 is refused while reading with a small hint,
// and at once when the hint is 50; exactly 40 bytes is accepted, so the limit is inclusive.
TEST(ReadAll, MoreThanTheLimitIsRefused) {
  scripted_reader_t growing{.content = std::string(50, 'g'), .chunk = 8};
  EXPECT_EQ(platform::read_all(std::ref(growing), 10, 40).status, file_read_status_t::too_large);
  scripted_reader_t announced{.content = std::string(50, 'g')};
  EXPECT_EQ(platform::read_all(std::ref(announced), 50, 40).status, file_read_status_t::too_large);
  scripted_reader_t exact{.content = std::string(40, 'g'), .chunk = 8};
  EXPECT_EQ(platform::read_all(std::ref(exact), 0, 40).bytes.size(), 40u);
}

TEST(ReadWholeFile, ReadsAFileAndSaysWhenThereIsNone) {
  const std::filesystem::path p = std::filesystem::temp_directory_path() / "qv_whole_file_test.bin";
  // The explicit length keeps the NUL and "tail"; the CR LF checks that no newline is translated.
  const std::string content("line1\r\nline2\0tail", 18);
  std::ofstream(p, std::ios::binary) << content;
  const platform::file_read_t file = platform::read_whole_file(p);
  EXPECT_EQ(file.status, file_read_status_t::ok);
  EXPECT_EQ(file.bytes, content);
  std::filesystem::remove(p);
  // A missing file and a directory both report cannot_open.
  EXPECT_EQ(platform::read_whole_file(p).status, file_read_status_t::cannot_open);
  EXPECT_EQ(platform::read_whole_file(std::filesystem::temp_directory_path()).status, file_read_status_t::cannot_open);
}

}  // namespace
