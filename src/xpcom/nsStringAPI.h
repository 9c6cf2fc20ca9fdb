// UTF-16 strings across interfaces, and the container functions that create, fill, read and
// free them. A caller owns a nsStringContainer (initialised with NS_StringContainerInit or
// NS_StringContainerInit2, finished with NS_StringContainerFinish) and hands it to methods as
// nsAString&; methods read it with NS_StringGetData and fill it with NS_StringSetData or
// NS_StringCopy. Buffers come from NS_Alloc and go back through NS_Free, so a string filled
// on one side of a module boundary may be freed on the other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xpcom/nscore.h"

class nsStringContainer;

class nsAString {
 public:
  nsAString(const nsAString&) = delete;
  nsAString& operator=(const nsAString&) = delete;

  const char16_t* Data() const noexcept { return data_ ? data_ : u""; }
  std::uint32_t Length() const noexcept { return length_; }
  bool IsEmpty() const noexcept { return length_ == 0; }

 protected:
  nsAString() noexcept = default;
  ~nsAString() = default;

  friend nsresult NS_StringContainerInit2(nsStringContainer&, const char16_t*, std::uint32_t,
                                          std::uint32_t) noexcept;
  friend void NS_StringContainerFinish(nsStringContainer&) noexcept;
  friend std::uint32_t NS_StringGetData(const nsAString&, const char16_t**, PRBool*) noexcept;
  friend nsresult NS_StringSetData(nsAString&, const char16_t*, std::uint32_t) noexcept;
  friend nsresult NS_StringSetDataRange(nsAString&, std::uint32_t, std::uint32_t, const char16_t*,
                                        std::uint32_t) noexcept;

  char16_t* data_ = nullptr;   // null for the empty string
  std::uint32_t length_ = 0;   // in UTF-16 units, without the terminator
  std::uint32_t flags_ = 0;
  static constexpr std::uint32_t kOwnsBuffer = 1;   // data_ came from NS_Alloc and is ours
  static constexpr std::uint32_t kTerminated = 2;   // a zero follows the text
};

// Storage for one string. Must be initialised before use and finished afterwards.
class nsStringContainer : public nsAString {
 public:
  nsStringContainer() noexcept = default;
  ~nsStringContainer() = default;
};

// Flags of NS_StringContainerInit2.
enum : std::uint32_t {
  NS_STRING_CONTAINER_INIT_DEPEND = 1u << 1,     // refer to the caller's buffer, do not copy
  NS_STRING_CONTAINER_INIT_ADOPT = 1u << 2,      // take over a buffer from NS_Alloc
  NS_STRING_CONTAINER_INIT_SUBSTRING = 1u << 3,  // the data need not be terminated
};
constexpr std::uint32_t NS_STRING_LENGTH_TERMINATED = 0xFFFFFFFFu;

void* NS_Alloc(std::size_t size) noexcept;
void* NS_Realloc(void* ptr, std::size_t size) noexcept;
void NS_Free(void* ptr) noexcept;

// An empty string.
nsresult NS_StringContainerInit(nsStringContainer& container) noexcept;
// A string with the given text: copied (flags 0), referred to (DEPEND) or adopted (ADOPT).
// length NS_STRING_LENGTH_TERMINATED means "up to the terminating zero".
nsresult NS_StringContainerInit2(nsStringContainer& container, const char16_t* data,
                                 std::uint32_t length = NS_STRING_LENGTH_TERMINATED,
                                 std::uint32_t flags = 0) noexcept;
void NS_StringContainerFinish(nsStringContainer& container) noexcept;

// The string's text and length; *terminated (optional) tells whether a zero follows the text.
std::uint32_t NS_StringGetData(const nsAString& str, const char16_t** data,
                               PRBool* terminated = nullptr) noexcept;
// Replaces the string's text with a copy of data (length as for NS_StringContainerInit2).
nsresult NS_StringSetData(nsAString& str, const char16_t* data,
                          std::uint32_t length = NS_STRING_LENGTH_TERMINATED) noexcept;
// Replaces cut_length units at cut_start with a copy of data.
nsresult NS_StringSetDataRange(nsAString& str, std::uint32_t cut_start, std::uint32_t cut_length,
                               const char16_t* data,
                               std::uint32_t length = NS_STRING_LENGTH_TERMINATED) noexcept;
nsresult NS_StringCopy(nsAString& dest, const nsAString& src) noexcept;
