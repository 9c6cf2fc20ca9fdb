// Byte blocks: owned copies, buffer reuse, and non-owning views.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <new>

#include "agent/storage/memory_block.h"

namespace {

using serialization::CMemoryObjectEx;
using serialization::fake_memblock_t;

TEST(MemoryBlock, AssignCopiesAndReusesTheBufferOfTheSameLength) {
  CMemoryObjectEx b;
  std::size_t n = 99;
  EXPECT_EQ(b.data(&n), nullptr);
  EXPECT_EQ(n, 0u);
  char src[] = "abcd";
  ASSERT_TRUE(b.assign(src, 4));
  const std::uint8_t* first = b.data(&n);
  EXPECT_EQ(n, 4u);
  src[0] = 'z';  // a copy, not a view
  EXPECT_EQ(first[0], 'a');
  ASSERT_TRUE(b.assign("wxyz", 4));
  EXPECT_EQ(b.data(nullptr), first);  // same length: same buffer
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data(nullptr)), 4), "wxyz");
  ASSERT_TRUE(b.assign("ab", 2));
  EXPECT_EQ(b.size(), 2u);
  // A null pointer or a zero length empties the block.
  ASSERT_TRUE(b.assign(nullptr, 5));
  EXPECT_TRUE(b.empty());
  ASSERT_TRUE(b.assign("ab", 2));
  ASSERT_TRUE(b.assign("ab", 0));
  EXPECT_TRUE(b.empty());
}

TEST(MemoryBlock, AssignFromAViewOverItsOwnBytesIsSafe) {
  CMemoryObjectEx b("abcdef", 6);
  fake_memblock_t tail(b.data(nullptr) + 2, 3);  // "cde", inside b's own buffer
  ASSERT_TRUE(b.assign(tail));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data(nullptr)), b.size()), "cde");
}

TEST(MemoryBlock, CopiesAndMovesOwnTheirBytes) {
  CMemoryObjectEx a("abc", 3);
  CMemoryObjectEx copy = a;
  EXPECT_NE(copy.data(nullptr), a.data(nullptr));
  EXPECT_EQ(copy.size(), 3u);
  CMemoryObjectEx moved = std::move(a);
  EXPECT_EQ(moved.size(), 3u);
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): a moved-from block is empty
  std::uint8_t* p = moved.allocate(10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(moved.size(), 10u);
  moved.clear();
  EXPECT_TRUE(moved.empty());
}

TEST(MemoryBlock, ViewNeverOwnsAndNeverWritesIntoConstantBytes) {
  const char text[] = "hello";
  {
    fake_memblock_t view(text, 5);
    std::size_t n = 0;
    EXPECT_EQ(static_cast<const fake_memblock_t&>(view).data(&n), reinterpret_cast<const std::uint8_t*>(text));
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(view.data(&n), nullptr);  // no writable pointer to constant bytes
    EXPECT_EQ(view.allocate(4), nullptr);
    EXPECT_TRUE(view.empty());
    ASSERT_TRUE(view.assign(text + 1, 3));  // re-points, copies nothing
    EXPECT_EQ(view.bytes().data(), reinterpret_cast<const std::uint8_t*>(text + 1));
    view.clear();  // forgets the pointer only
    EXPECT_TRUE(view.empty());
  }
  EXPECT_STREQ(text, "hello");  // untouched when the view went
  char buffer[4] = {'a', 'b', 'c', 'd'};
  fake_memblock_t writable(static_cast<void*>(buffer), 4);
  writable.data(nullptr)[0] = 'x';
  EXPECT_EQ(buffer[0], 'x');
  CMemoryObjectEx owned;
  ASSERT_TRUE(owned.assign(writable));
  EXPECT_NE(owned.data(nullptr), reinterpret_cast<std::uint8_t*>(buffer));
  EXPECT_EQ(owned.size(), 4u);
}

// An allocator that remembers, for every buffer it releases, whether any of its bytes was
// still non-zero at that moment.
struct recording_allocator {
  static inline std::map<std::uint8_t*, std::size_t> live;
  static inline int released = 0;
  static inline int released_dirty = 0;

  static std::uint8_t* allocate(std::size_t n) noexcept {
    auto* p = new (std::nothrow) std::uint8_t[n];
    if (p) live[p] = n;
    return p;
  }
  static void release(std::uint8_t* p) noexcept {
    if (!p) return;
    const std::size_t n = live[p];
    live.erase(p);
    ++released;
    if (std::any_of(p, p + n, [](std::uint8_t b) { return b != 0; })) ++released_dirty;
    delete[] p;
  }
};
using recorded_block_t = serialization::memoryblock_T<recording_allocator>;

struct wipe_case {
  const char* what;
  std::function<void(std::unique_ptr<recorded_block_t>&)> let_go;  // of a block holding "secret"
};

TEST(MemoryBlock, OwnedBytesAreWipedBeforeTheyAreReleased) {
  const wipe_case cases[] = {
      {.what = "destroyed", .let_go = [](auto& b) { b.reset(); }},
      {.what = "cleared", .let_go = [](auto& b) { b->clear(); }},
      {.what = "given bytes of another length", .let_go = [](auto& b) { ASSERT_TRUE(b->assign("other", 5)); }},
      {.what = "reallocated", .let_go = [](auto& b) { ASSERT_NE(b->allocate(3), nullptr); }},
      {.what = "emptied by a null assign", .let_go = [](auto& b) { ASSERT_TRUE(b->assign(nullptr, 0)); }},
      {.what = "moved over", .let_go = [](auto& b) { *b = recorded_block_t(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    recording_allocator::released = recording_allocator::released_dirty = 0;
    auto block = std::make_unique<recorded_block_t>();
    ASSERT_TRUE(block->assign("secret", 6));
    c.let_go(block);
    EXPECT_EQ(recording_allocator::released, 1);
    EXPECT_EQ(recording_allocator::released_dirty, 0);
    block.reset();
  }
}

TEST(MemoryBlock, AViewNeverWipesTheBytesItShows) {
  char text[] = "secret";
  {
    fake_memblock_t view(static_cast<void*>(text), 6);
    view.clear();
    ASSERT_TRUE(view.assign(text, 6));
  }
  EXPECT_STREQ(text, "secret");
}

}  // namespace

namespace borrowed {

struct let_go_case {
  const char* what;
  std::function<void(std::unique_ptr<CMemoryObjectEx>&)> let_go;  // of a block borrowing "secret"
};

// Borrowed bytes belong to whoever lent them: the block wipes them when it lets them go, but a
// free of memory it never allocated would corrupt the heap.
TEST(MemoryBlock, BorrowedBytesAreWipedAndNeverFreed) {
  const let_go_case cases[] = {
      {.what = "destroyed", .let_go = [](auto& b) { b.reset(); }},
      {.what = "cleared", .let_go = [](auto& b) { b->clear(); }},
      {.what = "given bytes of another length", .let_go = [](auto& b) { ASSERT_TRUE(b->assign("other", 5)); }},
      {.what = "reallocated", .let_go = [](auto& b) { ASSERT_NE(b->allocate(3), nullptr); }},
      {.what = "moved over", .let_go = [](auto& b) { *b = CMemoryObjectEx("x", 1); }},
      {.what = "moved from", .let_go = [](auto& b) { CMemoryObjectEx taken(std::move(*b)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char lent[] = "secret";
    auto block = std::make_unique<CMemoryObjectEx>();
    block->borrow(reinterpret_cast<std::uint8_t*>(lent), 6);
    ASSERT_TRUE(block->borrowed());
    c.let_go(block);
    EXPECT_TRUE(std::all_of(lent, lent + 6, [](char ch) { return ch == 0; }));
    if (block) {
      EXPECT_FALSE(block->borrowed());
    }
  }
}

TEST(MemoryBlock, ABorrowingBlockWritesInPlaceAndAMoveTakesACopy) {
  char lent[] = "secret";
  CMemoryObjectEx block;
  block.borrow(reinterpret_cast<std::uint8_t*>(lent), 6);
  ASSERT_TRUE(block.assign("SECRET", 6));  // same length: written where it lies
  EXPECT_TRUE(block.borrowed());
  EXPECT_STREQ(lent, "SECRET");

  CMemoryObjectEx copy(block);
  EXPECT_FALSE(copy.borrowed());
  CMemoryObjectEx moved(std::move(block));
  EXPECT_FALSE(moved.borrowed());
  EXPECT_NE(moved.data(nullptr), reinterpret_cast<std::uint8_t*>(lent));
  ASSERT_EQ(moved.size(), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(moved.data(nullptr)), 6), "SECRET");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.data(nullptr)), 6), "SECRET");
  EXPECT_TRUE(block.empty());

  block.borrow(nullptr, 4);  // nothing to borrow: empty, as a null assign leaves it
  EXPECT_TRUE(block.empty());
  EXPECT_FALSE(block.borrowed());
}

}  // namespace borrowed
