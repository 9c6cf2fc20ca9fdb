// A counted reference to an interface: adds a reference when it takes a pointer, releases it
// when it lets go. Out parameters of interface methods are filled through getter_AddRefs,
// which hands the method the pointer's own slot (the method's reference is adopted, not
// added to), so the pointer holds the result as soon as the call returns.
//
//   nsCOMPtr<nsIDOMDocument> doc;
//   nsresult rv = node->GetOwnerDocument(getter_AddRefs(doc));
//   nsCOMPtr<nsIDOMHTMLDocument> html = do_QueryInterface(doc);     // null when not answered
//   nsCOMPtr<nsIDOMWindow> win = do_QueryInterface(view, &rv);      // with the status
#pragma once

#include <cstddef>
#include <utility>

#include "xpcom/nsISupports.h"

template <class T>
class nsCOMPtr;

namespace xpcom::detail {

// What do_QueryInterface returns: a request that a nsCOMPtr<T> carries out with T's identifier.
struct query_request_t {
  nsISupports* source;
  nsresult* status;
};

template <class T>
class getter_addrefs_t {
 public:
  explicit getter_addrefs_t(nsCOMPtr<T>& target) noexcept : target_(target) {}
  operator T**() noexcept { return target_.start_assignment(); }
  operator void**() noexcept { return reinterpret_cast<void**>(target_.start_assignment()); }

 private:
  nsCOMPtr<T>& target_;
};

}  // namespace xpcom::detail

template <class T>
class nsCOMPtr {
 public:
  nsCOMPtr() noexcept = default;
  nsCOMPtr(std::nullptr_t) noexcept {}
  nsCOMPtr(T* p) noexcept : p_(p) {  // adds a reference
    if (p_) p_->AddRef();
  }
  nsCOMPtr(const nsCOMPtr& other) noexcept : nsCOMPtr(other.p_) {}
  nsCOMPtr(nsCOMPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U>
  nsCOMPtr(const nsCOMPtr<U>& other) noexcept : nsCOMPtr(static_cast<T*>(other.get())) {}
  nsCOMPtr(const xpcom::detail::query_request_t& q) noexcept { query(q); }
  ~nsCOMPtr() {
    if (p_) p_->Release();
  }

  nsCOMPtr& operator=(const nsCOMPtr& other) noexcept {
    reset(other.p_);
    return *this;
  }
  nsCOMPtr& operator=(nsCOMPtr&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(p_, std::exchange(other.p_, nullptr));
      if (old) old->Release();
    }
    return *this;
  }
  nsCOMPtr& operator=(T* p) noexcept {
    reset(p);
    return *this;
  }
  nsCOMPtr& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }
  nsCOMPtr& operator=(const xpcom::detail::query_request_t& q) noexcept {
    reset();
    query(q);
    return *this;
  }

  // Takes a new reference to p (null allowed) and releases the old one afterwards, so that
  // assigning a pointer to the object it already holds is safe.
  void reset(T* p = nullptr) noexcept {
    if (p) p->AddRef();
    T* old = std::exchange(p_, p);
    if (old) old->Release();
  }
  // Takes over a reference that the caller already owns.
  void attach(T* p) noexcept {
    T* old = std::exchange(p_, p);
    if (old) old->Release();
  }
  // Gives up the reference without releasing it.
  [[nodiscard]] T* detach() noexcept { return std::exchange(p_, nullptr); }
  // Hands a new reference to an out parameter.
  void forget(T** out) noexcept {
    if (out) *out = detach();
  }
  nsresult CopyTo(T** out) const noexcept {
    if (!out) return NS_ERROR_NULL_POINTER;
    *out = p_;
    if (p_) p_->AddRef();
    return NS_OK;
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  operator T*() const noexcept { return p_; }

  // Releases what is held and returns the slot for an out parameter (see getter_AddRefs).
  T** start_assignment() noexcept {
    reset();
    return &p_;
  }

 private:
  void query(const xpcom::detail::query_request_t& q) noexcept {
    nsresult rv = NS_ERROR_NULL_POINTER;
    if (q.source) {
      void* out = nullptr;
      rv = q.source->QueryInterface(T::kIID, &out);
      if (rv == NS_OK && out) {
        p_ = static_cast<T*>(out);
      } else if (rv == NS_OK) {
        rv = NS_ERROR_NO_INTERFACE;
      }
    }
    if (q.status) *q.status = rv;
  }

  T* p_ = nullptr;
};

template <class T>
xpcom::detail::getter_addrefs_t<T> getter_AddRefs(nsCOMPtr<T>& p) noexcept {
  return xpcom::detail::getter_addrefs_t<T>(p);
}

// Asks `source` (any interface pointer, null allowed) for the interface of the nsCOMPtr it is
// assigned to.
template <class S>
xpcom::detail::query_request_t do_QueryInterface(S* source, nsresult* status = nullptr) noexcept {
  return {static_cast<nsISupports*>(source), status};
}
template <class S>
xpcom::detail::query_request_t do_QueryInterface(const nsCOMPtr<S>& source,
                                                 nsresult* status = nullptr) noexcept {
  return {static_cast<nsISupports*>(source.get()), status};
}

// Identity of two objects: equal nsISupports views.
bool SameCOMIdentity(nsISupports* a, nsISupports* b) noexcept;
