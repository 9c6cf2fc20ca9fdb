#include "docmodel/object.h"

#include <atomic>

#include "docmodel/page_core.h"

namespace docmodel {

namespace {
std::atomic<std::uint64_t> g_live{0};
}

namespace detail {
void count_live(int delta) noexcept { g_live.fetch_add(std::uint64_t(std::int64_t(delta))); }
}  // namespace detail

std::uint64_t live_objects() noexcept { return g_live.load(); }

object_t::object_t(page_core_t* page) noexcept : page_(page) { detail::count_live(+1); }

object_t::~object_t() { detail::count_live(-1); }

std::uint32_t object_t::add_ref() noexcept {
  if (refs_++ == 0) page_->add_ref();
  return refs_;
}

std::uint32_t object_t::release() noexcept {
  if (refs_ == 0) return 0;  // an extra Release must not wrap the count around
  std::uint32_t n = --refs_;
  if (n == 0) {
    // The page reference goes last: this object (or its page) may be gone after it.
    page_core_t* page = page_;
    on_unreferenced();
    page->release();
  }
  return n;
}

void object_t::on_unreferenced() noexcept { delete this; }

}  // namespace docmodel
