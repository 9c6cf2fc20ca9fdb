/*
 * Tests the string API over nsStringContainer and the owned wrapper xpcom::ns_string_t. It covers
 * the three ways a container can be initialised (copying, depending on the caller's buffer,
 * adopting an NS_Alloc buffer), how NS_StringSetDataRange handles positions out of range, null
 * data and text taken from the string itself, and conversion through UTF-8. text_of reads each
 * string through NS_StringGetData, so every check goes through the API's own reader.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "xpcom/ns_string.h"
#include "xpcom/nsStringAPI.h"

namespace {

std::u16string text_of(const nsAString& s) {
  const char16_t* data = nullptr;
  std::uint32_t n = NS_StringGetData(s, &data);
  // NS_StringGetData returns the length, and the data need not be terminated, so the length bounds
  // the copy.
  return std::u16string(data, n);
}

TEST(StringContainer, InitCopiesDependsOrAdopts) {
  char16_t source[] = u"abc";
  nsStringContainer copy, depend, adopt, empty;
  ASSERT_EQ(NS_StringContainerInit2(copy, source), NS_OK);
  // Length 2 with DEPEND and SUBSTRING uses the first two characters of source in place; that is
  // why it later reads "zb" and reports itself unterminated.
  ASSERT_EQ(NS_StringContainerInit2(depend, source, 2, NS_STRING_CONTAINER_INIT_DEPEND | NS_STRING_CONTAINER_INIT_SUBSTRING),
            NS_OK);
  auto* buf = static_cast<char16_t*>(NS_Alloc(3 * sizeof(char16_t)));
  // Three characters are copied, the terminator included, so the adopted buffer is terminated as
  // NS_STRING_LENGTH_TERMINATED requires.
  std::memcpy(buf, u"xy", 3 * sizeof(char16_t));
  // With ADOPT the container takes ownership of buf, so the test never frees it itself.
  ASSERT_EQ(NS_StringContainerInit2(adopt, buf, NS_STRING_LENGTH_TERMINATED, NS_STRING_CONTAINER_INIT_ADOPT), NS_OK);
  ASSERT_EQ(NS_StringContainerInit(empty), NS_OK);

  source[0] = u'z';  // the copy keeps its own text, the dependent one sees the change
  EXPECT_EQ(text_of(copy), u"abc");
  EXPECT_EQ(text_of(depend), u"zb");
  EXPECT_EQ(text_of(adopt), u"xy");
  EXPECT_EQ(text_of(empty), u"");

  PRBool terminated = -1;
  // A null data argument asks only whether the text is terminated.
  NS_StringGetData(depend, nullptr, &terminated);
  EXPECT_EQ(terminated, PR_FALSE);
  NS_StringGetData(copy, nullptr, &terminated);
  EXPECT_EQ(terminated, PR_TRUE);
  NS_StringGetData(empty, nullptr, &terminated);
  // Even an empty container reports itself as terminated.
  EXPECT_EQ(terminated, PR_TRUE);

  // Writing into a dependent string gives it a buffer of its own; the source is untouched.
  ASSERT_EQ(NS_StringCopy(depend, copy), NS_OK);
  EXPECT_EQ(text_of(depend), u"abc");
  EXPECT_EQ(source[1], u'b');

  NS_StringContainerFinish(copy);
  NS_StringContainerFinish(depend);
  NS_StringContainerFinish(adopt);  // frees buf
  NS_StringContainerFinish(empty);
  EXPECT_EQ(copy.Length(), 0u);
}

TEST(StringContainer, SetDataRangeClampsAndAllowsSelfReference) {
  xpcom::ns_string_t s(u"hello world");
  struct row_t {
    std::uint32_t start, cut;
    const char16_t* data;
    const char16_t* expected;
  } rows[] = {
      {0, 5, u"HELLO", u"HELLO world"},
      {6, 100, u"there", u"HELLO there"},    // cut beyond the end is clamped
      {1000, 0, u"!", u"HELLO there!"},      // start beyond the end appends
      {5, 1, nullptr, u"HELLOthere!"},       // null data deletes
  };
  // Starting from "hello world": the first row replaces 5 characters at 0; the second cuts 100
  // from position 6, which is clamped to the 5 characters left; the third starts past the end and
  // appends; the fourth deletes the space at position 5.
  for (const auto& r : rows) {
    ASSERT_EQ(NS_StringSetDataRange(s, r.start, r.cut, r.data), NS_OK);
    EXPECT_EQ(s.view(), std::u16string_view(r.expected));
  }
  // Inserting the string's own text into itself.
  ASSERT_EQ(NS_StringSetDataRange(s.str(), 0, 0, s.str().Data(), s.str().Length()), NS_OK);
  EXPECT_EQ(s.view(), u"HELLOthere!HELLOthere!");
}

TEST(StringContainer, OwnedStringConvertsThroughUtf8) {
  // The 4-byte UTF-8 sequence at the end becomes a surrogate pair, two char16_t units, in the
  // UTF-16 text.
  auto s = xpcom::ns_string_t::from_utf8("Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x94\x91");
  EXPECT_EQ(s.view(), u"Grüße \U0001F511");
  EXPECT_EQ(s.utf8(), "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x94\x91");
  std::u16string borrowed_text = u"borrowed";
  xpcom::ns_string_t b(xpcom::ns_string_t::borrow_t{}, borrowed_text);
  // borrow_t makes b refer to borrowed_text's buffer without copying it, so borrowed_text must
  // outlive b.
  EXPECT_EQ(b.view().data(), borrowed_text.data());
  s.assign(u"");
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(xpcom::utf8_of(b), "borrowed");
}

}  // namespace
