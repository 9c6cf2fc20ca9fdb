/*
 * Implements the string container functions on one allocator. Every buffer a container owns comes
 * from NS_Alloc and goes back through NS_Free, and the kOwnsBuffer flag alone decides whether
 * Finish or a later set frees data_. NS_StringContainerInit2 copies, borrows or adopts the
 * caller's text. NS_StringSetDataRange is the one writer behind SetData and Copy, and it leaves
 * the string in a fresh, owned, terminated buffer.
 */
#include "xpcom/nsStringAPI.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

std::uint32_t terminated_length(const char16_t* data) noexcept {
  std::uint32_t n = 0;
  while (data[n] != 0) ++n;
  return n;
}

// A fresh terminated copy of data[0..length), or null when out of memory.
char16_t* copy_buffer(const char16_t* data, std::uint32_t length) noexcept {
  // One extra unit holds the terminator, and length is widened to size_t before the one is added.
  auto* buf = static_cast<char16_t*>(NS_Alloc((std::size_t(length) + 1) * sizeof(char16_t)));
  if (!buf) return nullptr;
  if (length) std::memcpy(buf, data, std::size_t(length) * sizeof(char16_t));
  buf[length] = 0;
  return buf;
}

}  // namespace

// A request for zero bytes becomes one byte, so a null result comes only from a failed allocation.
void* NS_Alloc(std::size_t size) noexcept { return std::malloc(size ? size : 1); }
void* NS_Realloc(void* ptr, std::size_t size) noexcept { return std::realloc(ptr, size ? size : 1); }
void NS_Free(void* ptr) noexcept { std::free(ptr); }

nsresult NS_StringContainerInit(nsStringContainer& container) noexcept {
  return NS_StringContainerInit2(container, nullptr, 0, 0);
}

nsresult NS_StringContainerInit2(nsStringContainer& c, const char16_t* data, std::uint32_t length,
                                 std::uint32_t flags) noexcept {
  // The container is reset first, so every early return below leaves a valid empty string that
  // Finish accepts.
  c.data_ = nullptr;
  c.length_ = 0;
  c.flags_ = 0;
  // Null data is accepted only as the empty string. Length 0 or TERMINATED gives NS_OK, any other
  // length gives NS_ERROR_INVALID_ARG, and the flags are ignored.
  if (!data) return length == 0 || length == NS_STRING_LENGTH_TERMINATED ? NS_OK : NS_ERROR_INVALID_ARG;
  if (length == NS_STRING_LENGTH_TERMINATED) length = terminated_length(data);
  // ADOPT is tested before DEPEND, so with both bits set the buffer is adopted. It must come from
  // NS_Alloc, because kOwnsBuffer hands it to NS_Free later.
  if (flags & NS_STRING_CONTAINER_INIT_ADOPT) {
    c.data_ = const_cast<char16_t*>(data);
    c.length_ = length;
    // Without SUBSTRING the caller promises that data[length] is zero, and NS_StringGetData passes
    // that promise on.
    c.flags_ = nsAString::kOwnsBuffer |
               ((flags & NS_STRING_CONTAINER_INIT_SUBSTRING) ? 0 : nsAString::kTerminated);
    return NS_OK;
  }
  if (flags & NS_STRING_CONTAINER_INIT_DEPEND) {
    c.data_ = const_cast<char16_t*>(data);  // never written through: the buffer is not ours
    c.length_ = length;
    // A borrowed buffer has no kOwnsBuffer, so Finish leaves it alone and the caller must keep it
    // alive until then.
    c.flags_ = (flags & NS_STRING_CONTAINER_INIT_SUBSTRING) ? 0 : nsAString::kTerminated;
    return NS_OK;
  }
  // Copying zero units leaves data_ null, which is the empty-string form that Data() maps to u"".
  if (length == 0) return NS_OK;
  char16_t* buf = copy_buffer(data, length);
  if (!buf) return NS_ERROR_OUT_OF_MEMORY;
  c.data_ = buf;
  c.length_ = length;
  c.flags_ = nsAString::kOwnsBuffer | nsAString::kTerminated;
  return NS_OK;
}

void NS_StringContainerFinish(nsStringContainer& c) noexcept {
  // Only owned buffers are freed. After the reset, a second Finish frees nothing.
  if (c.flags_ & nsAString::kOwnsBuffer) NS_Free(c.data_);
  c.data_ = nullptr;
  c.length_ = 0;
  c.flags_ = 0;
}

std::uint32_t NS_StringGetData(const nsAString& str, const char16_t** data, PRBool* terminated) noexcept {
  if (data) *data = str.Data();
  // Copies and the empty string are terminated; a borrowed substring is not known to be.
  if (terminated) *terminated = PRBool(str.data_ == nullptr || (str.flags_ & nsAString::kTerminated) != 0);
  return str.Length();
}

nsresult NS_StringSetData(nsAString& str, const char16_t* data, std::uint32_t length) noexcept {
  // A cut_length of UINT32_MAX is clamped to the whole old text, so the entire string is replaced.
  return NS_StringSetDataRange(str, 0, std::numeric_limits<std::uint32_t>::max(), data, length);
}

nsresult NS_StringSetDataRange(nsAString& str, std::uint32_t cut_start, std::uint32_t cut_length,
                               const char16_t* data, std::uint32_t length) noexcept {
  // Null data inserts nothing, so a call with null data only deletes the cut range.
  if (!data) {
    data = u"";
    length = 0;
  } else if (length == NS_STRING_LENGTH_TERMINATED) {
    length = terminated_length(data);
  }
  std::uint32_t old_len = str.length_;
  // Out-of-range cuts are clamped, not refused. For example, old_len 5 with cut_start 9 and
  // cut_length 4 becomes an append at 5 that removes nothing.
  if (cut_start > old_len) cut_start = old_len;
  if (cut_length > old_len - cut_start) cut_length = old_len - cut_start;
  // The sum is computed in 64 bits. A result of 0xFFFFFFFF or more is refused, so new_len never
  // equals NS_STRING_LENGTH_TERMINATED. For example, old 10, cut 3 and insert 4 give 11.
  std::uint64_t new_len64 = std::uint64_t(old_len) - cut_length + length;
  if (new_len64 >= std::numeric_limits<std::uint32_t>::max()) return NS_ERROR_OUT_OF_MEMORY;
  auto new_len = std::uint32_t(new_len64);
  // Built in a fresh buffer: data may point into the string itself.
  auto* buf = static_cast<char16_t*>(NS_Alloc((std::size_t(new_len) + 1) * sizeof(char16_t)));
  if (!buf) return NS_ERROR_OUT_OF_MEMORY;
  const char16_t* old = str.Data();
  // The head [0, cut_start) is copied, then the inserted text, then the tail after the cut. For
  // example, "hello" with cut 1,3 and "XY" gives "h" + "XY" + "o".
  std::memcpy(buf, old, std::size_t(cut_start) * sizeof(char16_t));
  if (length) std::memcpy(buf + cut_start, data, std::size_t(length) * sizeof(char16_t));
  std::memcpy(buf + cut_start + length, old + cut_start + cut_length,
              std::size_t(old_len - cut_start - cut_length) * sizeof(char16_t));
  buf[new_len] = 0;
  // The old buffer is freed only after all the copies, because data or old may point into it.
  if (str.flags_ & nsAString::kOwnsBuffer) NS_Free(str.data_);
  str.data_ = buf;
  str.length_ = new_len;
  // After any successful set the string owns a terminated buffer, even if it borrowed one before.
  str.flags_ = nsAString::kOwnsBuffer | nsAString::kTerminated;
  return NS_OK;
}

nsresult NS_StringCopy(nsAString& dest, const nsAString& src) noexcept {
  if (&dest == &src) return NS_OK;
  return NS_StringSetData(dest, src.Data(), src.Length());
}
