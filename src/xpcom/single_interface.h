// nsISupports for objects that answer one interface besides nsISupports itself: the generic
// module and factory, and the small helper objects of tools and the document model. Objects
// with several interfaces, or with counting rules of their own, write QueryInterface by hand
// and may still use query_single for the common case.
#pragma once

#include <atomic>
#include <cstdint>

#include "xpcom/nsISupports.h"

namespace xpcom {

// QueryInterface of `self` seen as I: I and nsISupports are answered with one reference added,
// anything else leaves null in *result.
template <class I, class T>
nsresult query_single(T* self, const nsIID& iid, void** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  if (iid == I::kIID || iid == nsISupports::kIID) {
    *result = static_cast<I*>(self);
    self->AddRef();
    return NS_OK;
  }
  *result = nullptr;
  return NS_ERROR_NO_INTERFACE;
}

// The whole of nsISupports for Derived, which implements I: a count of its own, and the object
// deleted with its last reference.
template <class Derived, class I>
class single_interface_t : public I {
 public:
  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) override { return query_single<I>(this, iid, result); }
  NS_IMETHOD_(std::uint32_t) AddRef() override { return ++refs_; }
  NS_IMETHOD_(std::uint32_t) Release() override {
    std::uint32_t n = --refs_;
    if (n == 0) delete static_cast<Derived*>(this);
    return n;
  }

 protected:
  single_interface_t() = default;
  ~single_interface_t() = default;

 private:
  std::atomic<std::uint32_t> refs_{0};
};

}  // namespace xpcom
