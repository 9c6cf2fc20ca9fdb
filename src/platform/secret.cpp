#include "platform/secret.h"

#include <cstring>

namespace platform {

void secure_wipe(void* p, std::size_t n) noexcept {
  if (!p || n == 0) return;
#if defined(__GNUC__) || defined(__clang__)
  std::memset(p, 0, n);
  // Tells the compiler the zeros are read, so the stores cannot be dropped as dead.
  __asm__ __volatile__("" : : "r"(p) : "memory");
#else
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = 0;
#endif
}

secret_u16_t::secret_u16_t(secret_u16_t&& other) noexcept : text_(std::move(other.text_)) {
  // A short text is copied by the move and its characters stay in the source's own buffer.
  other.wipe();
}

secret_u16_t& secret_u16_t::operator=(secret_u16_t&& other) noexcept {
  if (this != &other) {
    wipe();
    text_ = std::move(other.text_);
    other.wipe();
  }
  return *this;
}

secret_u16_t secret_u16_t::adopt(std::u16string&& text) noexcept {
  secret_u16_t s;
  s.text_ = std::move(text);
  text.resize(text.capacity());  // within the capacity: no allocation
  secure_wipe(text.data(), text.size() * sizeof(char16_t));
  text.clear();
  return s;
}

void secret_u16_t::wipe() noexcept {
  // Cover the whole buffer: characters past the current length may be left from longer text.
  text_.resize(text_.capacity());
  secure_wipe(text_.data(), text_.size() * sizeof(char16_t));
  text_.clear();
}

}  // namespace platform
