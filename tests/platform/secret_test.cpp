#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "platform/secret.h"

namespace {

using platform::secret_u16_t;
using platform::secure_wipe;

// Whether the UTF-16 characters of `text` appear anywhere in the bytes [first, last).
bool holds(const unsigned char* first, const unsigned char* last, std::u16string_view text) {
  const auto* needle = reinterpret_cast<const unsigned char*>(text.data());
  return std::search(first, last, needle, needle + text.size() * sizeof(char16_t)) != last;
}

// Room for a secret whose own bytes can be inspected after it has let go of its text.
struct slot_t {
  alignas(secret_u16_t) unsigned char bytes[sizeof(secret_u16_t)];
  secret_u16_t* make(std::u16string_view text) { return new (bytes) secret_u16_t(text); }
  bool holds(std::u16string_view text) const { return ::holds(bytes, bytes + sizeof bytes, text); }
};

TEST(SecureWipe, ZerosExactlyTheRangeGiven) {
  unsigned char buffer[64];
  std::memset(buffer, 0xAB, sizeof buffer);
  secure_wipe(buffer + 8, 40);
  for (std::size_t i = 0; i < sizeof buffer; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(buffer[i], (i >= 8 && i < 48) ? 0 : 0xAB);
  }
  secure_wipe(nullptr, 10);  // nothing to do, no crash
  secure_wipe(buffer, 0);
  EXPECT_EQ(buffer[0], 0xAB);
}

TEST(Secret, DestructionLeavesNothingInTheObject) {
  // A short text lives inside the object itself: its bytes are inspectable after destruction.
  slot_t slot;
  secret_u16_t* s = slot.make(u"pw1");
  EXPECT_EQ(s->view(), u"pw1");
  ASSERT_TRUE(slot.holds(u"pw1"));
  s->~secret_u16_t();
  EXPECT_FALSE(slot.holds(u"pw1"));
}

TEST(Secret, MovingWipesTheSource) {
  // A short text is copied by the move and would otherwise stay in the source's own buffer.
  slot_t from_slot;
  secret_u16_t* from = from_slot.make(u"pw1");
  secret_u16_t to(std::move(*from));
  EXPECT_EQ(to.view(), u"pw1");
  EXPECT_TRUE(from->empty());
  EXPECT_FALSE(from_slot.holds(u"pw1"));
  from->~secret_u16_t();

  // A long text changes hands; the source is empty and usable.
  secret_u16_t long_from(u"a much longer password that does not fit inline");
  secret_u16_t long_to(std::move(long_from));
  EXPECT_EQ(long_to.view(), u"a much longer password that does not fit inline");
  EXPECT_TRUE(long_from.empty());
  long_from = secret_u16_t(u"again");
  EXPECT_EQ(long_from.view(), u"again");
}

TEST(Secret, ReplacingWipesTheOldTextAndTheSource) {
  // The old text is longer than the new one: without a wipe its tail would stay in the buffer.
  slot_t to_slot;
  secret_u16_t* to = to_slot.make(u"abcdef");
  slot_t from_slot;
  secret_u16_t* from = from_slot.make(u"xy");
  *to = std::move(*from);
  EXPECT_EQ(to->view(), u"xy");
  EXPECT_TRUE(from->empty());
  EXPECT_FALSE(to_slot.holds(u"def"));
  EXPECT_FALSE(from_slot.holds(u"xy"));
  to->~secret_u16_t();
  from->~secret_u16_t();
}

TEST(Secret, MovingIntoItselfKeepsTheText) {
  secret_u16_t s(u"pw1");
  secret_u16_t& same = s;
  s = std::move(same);
  EXPECT_EQ(s.view(), u"pw1");
}

TEST(Secret, WipeZerosTheWholeBufferAndEmpties) {
  // A long text on the heap: wipe() zeros its whole buffer before anything is released.
  secret_u16_t longer(u"a much longer password that does not fit inline");
  const char16_t* data = longer.view().data();
  std::size_t n = longer.view().size();
  longer.wipe();
  EXPECT_TRUE(longer.empty());
  EXPECT_EQ(longer.view(), u"");
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(data[i], u'\0');  // the buffer is kept until destruction
  }
  longer.wipe();  // a second wipe of an empty secret is harmless
  EXPECT_TRUE(longer.empty());
}

TEST(Secret, DefaultIsEmpty) {
  secret_u16_t s;
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.view(), u"");
  secret_u16_t t(u"");
  EXPECT_TRUE(t.empty());
}

}  // namespace

namespace {

// Room for a std::u16string whose own bytes can be inspected after a secret has adopted it.
struct string_slot_t {
  alignas(std::u16string) unsigned char bytes[sizeof(std::u16string)];
  std::u16string* make(std::u16string_view text) { return new (bytes) std::u16string(text); }
  bool holds(std::u16string_view text) const { return ::holds(bytes, bytes + sizeof bytes, text); }
};

TEST(Secret, AdoptTakesTheTextWithoutLeavingACopy) {
  // A short text sits inside the string object; the adoption copies it and wipes the source.
  string_slot_t short_slot;
  std::u16string* short_text = short_slot.make(u"pw1");
  ASSERT_TRUE(short_slot.holds(u"pw1"));
  secret_u16_t a = secret_u16_t::adopt(std::move(*short_text));
  EXPECT_EQ(a.view(), u"pw1");
  EXPECT_TRUE(short_text->empty());
  EXPECT_FALSE(short_slot.holds(u"pw1"));
  short_text->~basic_string();

  // A long text changes hands with its buffer: no second buffer ever held it.
  std::u16string long_text(u"a much longer password that does not fit inline");
  const char16_t* buffer = long_text.data();
  secret_u16_t b = secret_u16_t::adopt(std::move(long_text));
  EXPECT_EQ(b.view().data(), buffer);
  EXPECT_EQ(b.view(), u"a much longer password that does not fit inline");
  EXPECT_TRUE(long_text.empty());
}

TEST(Secret, EqualityComparesTheTexts) {
  EXPECT_EQ(secret_u16_t(u"pw1"), secret_u16_t(u"pw1"));
  EXPECT_FALSE(secret_u16_t(u"pw1") == secret_u16_t(u"pw2"));
  EXPECT_FALSE(secret_u16_t(u"pw1") == secret_u16_t(u"pw"));
  EXPECT_EQ(secret_u16_t(), secret_u16_t(u""));
}

}  // namespace
