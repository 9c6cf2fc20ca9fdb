/*
 * Checks that split_text_lines turns raw file bytes into a list of non-blank lines and that
 * read_text_lines does the same for a file's contents. CR, LF and any run of them count as one
 * break. The bytes are decoded from UTF-16LE to UTF-8 only when they start with the FF FE mark.
 * read_text_lines gives an empty list for anything it cannot read.
 */
#include "manifest/textfiles/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/scratch_folder.h"

namespace {

using manifests::textfiles::read_text_lines;
using manifests::textfiles::split_text_lines;
using lines_t = std::vector<std::string>;

// UTF-16LE bytes of `text` (ASCII and the code units given), after the byte-order mark.
std::string utf16le(std::u16string_view text, bool bom = true) {
  // Each code unit goes out low byte first, so u"a" with the mark becomes FF FE 61 00; with bom
  // false the same bytes are fed in plain, which the last Split case uses to show that no mark
  // means no decoding.
  std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

TEST(TextLines, Split) {
  struct case_t {
    const char* what;
    std::string bytes;
    lines_t lines;
  };
  // In the UTF-16 cases every lone surrogate, high or low, becomes the same three-byte sequence,
  // and a mark with fewer than two bytes after it yields no line at all.
  const case_t cases[] = {
      {.what = "empty", .bytes = "", .lines = {}},
      {.what = "CR LF, blank lines dropped", .bytes = "a=1\r\n\r\nb=2\r\n", .lines = {"a=1", "b=2"}},
      {.what = "any mix of line ends", .bytes = "a\rb\nc\n\rd\r\r\ne", .lines = {"a", "b", "c", "d", "e"}},
      {.what = "last line without a line end", .bytes = "x\ny", .lines = {"x", "y"}},
      {.what = "only line ends", .bytes = "\r\n\n\r", .lines = {}},
      {.what = "UTF-8 kept as it is", .bytes = "web=http://b\xC3\xBC.example/", .lines = {"web=http://b\xC3\xBC.example/"}},
      {.what = "a lone FF is not a byte-order mark", .bytes = "\xFF", .lines = {"\xFF"}},
      {.what = "UTF-16 with CR LF", .bytes = utf16le(u"web=x\r\nvis=1:0\r\n"), .lines = {"web=x", "vis=1:0"}},
      {.what = "UTF-16 non-ASCII to UTF-8", .bytes = utf16le(u"b\u00FC\u20AC"), .lines = {"b\xC3\xBC\xE2\x82\xAC"}},
      {.what = "UTF-16 surrogate pair", .bytes = utf16le(u"\xD83D\xDE00"), .lines = {"\xF0\x9F\x98\x80"}},
      {.what = "UTF-16 odd byte count: the last byte is ignored",
       .bytes = utf16le(u"ab") + "c", .lines = {"ab"}},
      {.what = "UTF-16 lone high surrogate at the end", .bytes = utf16le(u"a\xD800"), .lines = {"a\xEF\xBF\xBD"}},
      {.what = "UTF-16 lone low surrogate", .bytes = utf16le(u"\xDC00z"), .lines = {"\xEF\xBF\xBDz"}},
      {.what = "UTF-16 byte-order mark alone", .bytes = "\xFF\xFE", .lines = {}},
      {.what = "UTF-16 mark and one byte", .bytes = "\xFF\xFE" "a", .lines = {}},
      {.what = "UTF-16 NUL units stay in the line", .bytes = utf16le(std::u16string(u"a\0b", 3)),
       .lines = {std::string("a\0b", 3)}},
      {.what = "UTF-16 without the mark is taken as bytes", .bytes = utf16le(u"ab", false),
       .lines = {std::string("a\0b\0", 4)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(split_text_lines(c.bytes), c.lines);
  }
}

TEST(TextLines, OneHugeLine) {
  // 4 << 20 is 4194304 bytes with no line end, which must come back as one line of the same
  // length.
  std::string line(4 << 20, 'x');
  auto lines = split_text_lines(line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), line.size());
  std::u16string wide(1 << 20, u'y');
  // 1 << 20 units make 2097152 bytes, plus two for the mark and one for the newline, an odd count,
  // so the newline byte is dropped and the result is still one line.
  lines = split_text_lines(utf16le(wide) + "\n");  // and an odd byte
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], std::string(1 << 20, 'y'));
}

TEST(TextLines, Files) {
  qvtest::scratch_folder_t folder;
  // A missing file, an empty file and a folder all give an empty list, so a caller cannot tell a
  // read failure from a file without lines.
  EXPECT_TRUE(read_text_lines(folder.path() / "missing.txt").empty());
  EXPECT_TRUE(read_text_lines(folder.write("empty.txt", "")).empty());
  EXPECT_TRUE(read_text_lines(folder.path()).empty());  // a folder is not a file
  EXPECT_EQ(read_text_lines(folder.write("a.txt", "one\r\ntwo")), (lines_t{"one", "two"}));
  EXPECT_EQ(read_text_lines(folder.write("w.txt", utf16le(u"one\r\ntwo\r\n"))), (lines_t{"one", "two"}));
}

}  // namespace
