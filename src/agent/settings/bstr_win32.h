// An owned BSTR: allocated with SysAllocStringLen, freed with SysFreeString on every path.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <string_view>
#include <utility>

namespace agent_settings {

class unique_bstr {
 public:
  unique_bstr() noexcept = default;
  // Takes ownership of `b`.
  explicit unique_bstr(BSTR b) noexcept : b_(b) {}
  ~unique_bstr() { reset(); }
  unique_bstr(unique_bstr&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
  unique_bstr& operator=(unique_bstr&& o) noexcept {
    if (this != &o) reset(std::exchange(o.b_, nullptr));
    return *this;
  }
  unique_bstr(const unique_bstr&) = delete;
  unique_bstr& operator=(const unique_bstr&) = delete;

  // A copy of `text` (which may hold NULs); empty (get() null) when the allocation fails.
  static unique_bstr from(std::u16string_view text) noexcept {
    return unique_bstr(::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                           UINT(text.size())));
  }

  BSTR get() const noexcept { return b_; }
  explicit operator bool() const noexcept { return b_ != nullptr; }
  // The text, by its stored length ("" for a null BSTR, as COM reads one).
  std::u16string text() const {
    if (!b_) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(b_), ::SysStringLen(b_));
  }
  // Gives up ownership: the caller now frees what this returns.
  [[nodiscard]] BSTR release() noexcept { return std::exchange(b_, nullptr); }
  void reset(BSTR b = nullptr) noexcept {
    if (b_) ::SysFreeString(b_);
    b_ = b;
  }
  // For a call that stores a new BSTR through a pointer.
  BSTR* put() noexcept {
    reset();
    return &b_;
  }

 private:
  BSTR b_ = nullptr;
};

}  // namespace agent_settings
