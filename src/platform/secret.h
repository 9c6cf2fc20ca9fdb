// Wiping secrets from memory before it is released, in a way the compiler may not optimise
// away, and a text holder for credential values that wipes its buffer whenever it lets go.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Overwrites n bytes at p with zeros; never elided.
void secure_wipe(void* p, std::size_t n) noexcept;

// A credential value: owns its UTF-16 text and wipes the whole buffer (its capacity, not only
// the text) when destroyed, moved from or replaced. Not copyable, so no stray copy is made.
class secret_u16_t {
 public:
  secret_u16_t() = default;
  explicit secret_u16_t(std::u16string_view text) : text_(text) {}
  // Takes over the buffer of `text` without copying it, and wipes what the move leaves in
  // `text` (a short text is copied into the new object and would stay there).
  static secret_u16_t adopt(std::u16string&& text) noexcept;
  secret_u16_t(const secret_u16_t&) = delete;
  secret_u16_t& operator=(const secret_u16_t&) = delete;
  secret_u16_t(secret_u16_t&& other) noexcept;
  secret_u16_t& operator=(secret_u16_t&& other) noexcept;
  ~secret_u16_t() { wipe(); }

  std::u16string_view view() const noexcept { return text_; }
  bool empty() const noexcept { return text_.empty(); }
  // Zeros the buffer and leaves the text empty.
  void wipe() noexcept;

  friend bool operator==(const secret_u16_t& a, const secret_u16_t& b) noexcept { return a.view() == b.view(); }

 private:
  std::u16string text_;
};

}  // namespace platform
