/*
 * Checks the platform layer against the real system. read_file returns a file's exact bytes, an
 * empty string for an empty file and nullopt for a missing one. new_guid gives distinct values
 * that guid_text formats as braced upper-case hex. The clock, local time and environment calls
 * return plausible values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {
fs::path temp_file(const std::string& name, const std::string& content) {
  fs::path p = fs::temp_directory_path() / name;
  // Binary mode keeps the CR LF and the NUL as written, so read_file can be compared byte for
  // byte; an existing file of the same name is overwritten.
  std::ofstream(p, std::ios::binary) << content;
  return p;
}
}  // namespace

TEST(Platform, ReadsWholeFiles) {
  // The explicit length keeps the embedded NUL, where a constructor taking only the literal would
  // stop at it.
  std::string content("line1\r\nline2\0tail", 18);
  auto p = temp_file("qv_platform_test.bin", content);
  EXPECT_EQ(platform::read_file(p), content);
  auto empty = temp_file("qv_platform_empty.bin", "");
  EXPECT_EQ(platform::read_file(empty), "");
  EXPECT_EQ(platform::read_file(fs::temp_directory_path() / "qv_no_such_file"), std::nullopt);
  fs::remove(p);
  fs::remove(empty);
}

TEST(Platform, GuidsAreFreshAndFormatted) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto t = platform::guid_text(platform::new_guid());
    // 38 characters are two braces, 32 hex digits and four dashes; index 9 is the dash after the
    // brace and eight digits.
    ASSERT_EQ(t.size(), 38u);
    EXPECT_EQ(t.front(), '{');
    EXPECT_EQ(t[9], '-');
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 100u);
  platform::guid_t g{0x32FA2EA5, 0xDF93, 0x459d, {0x8F, 0x49, 0xC1, 0xDC, 0x80, 0x40, 0x42, 0x14}};
  // The lower-case digits given in 0x459d come out upper case.
  EXPECT_EQ(platform::guid_text(g), "{32FA2EA5-DF93-459D-8F49-C1DC80404214}");
}

TEST(Platform, ClocksAndEnvironment) {
  // FILETIME of 2020-01-01 is 132223104000000000.
  EXPECT_GT(platform::system_time_filetime(), 132223104000000000ULL);
  auto a = platform::tick_count();
  auto b = platform::tick_count();
  // The difference is unsigned, so a second reading earlier than the first would wrap to a huge
  // value and fail.
  EXPECT_LE(b - a, 1000u);
  auto t = platform::local_time();
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_EQ(platform::get_env("QV_SURELY_NOT_SET_12345"), std::nullopt);
  EXPECT_TRUE(platform::get_env("PATH").has_value());
}
