// A small counted object with two interfaces, for the component-model tests.
#pragma once

#include "xpcom/nsCOMPtr.h"
#include "xpcom/nsIFactory.h"
#include "xpcom/dom/nsIDOMEventTarget.h"
#include "xpcom/dom/nsIInterfaceRequestor.h"

namespace xpcom_test {

// Raised by every constructor and lowered by every destructor, this is the tests' leak count;
// being inline, it is one count across all test files.
inline int g_live_objects = 0;

class counted_t final : public nsIDOMEventTarget, public nsIInterfaceRequestor {
 public:
  counted_t() { ++g_live_objects; }
  ~counted_t() { --g_live_objects; }

  // nsISupports and nsIDOMEventTarget return the same base pointer, so a nsISupports query agrees
  // in identity with the event-target view.
  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) override {
    if (!result) return NS_ERROR_NULL_POINTER;
    if (iid == nsISupports::kIID || iid == nsIDOMEventTarget::kIID) {
      *result = static_cast<nsIDOMEventTarget*>(this);
    } else if (iid == nsIInterfaceRequestor::kIID) {
      *result = static_cast<nsIInterfaceRequestor*>(this);
    } else {
      *result = nullptr;
      return NS_ERROR_NO_INTERFACE;
    }
    // On success the caller receives an owned reference.
    AddRef();
    return NS_OK;
  }
  NS_IMETHOD_(std::uint32_t) AddRef() override { return ++refs; }
  NS_IMETHOD_(std::uint32_t) Release() override {
    std::uint32_t n = --refs;
    // refs starts at 0, so the first AddRef makes it 1 and the Release that brings it back to 0
    // deletes the object.
    if (n == 0) delete this;
    return n;
  }
  NS_IMETHOD DispatchEvent(nsIDOMEvent*, PRBool* result) override {
    *result = PR_TRUE;
    return NS_OK;
  }
  // Any interface the object has is also available through GetInterface.
  NS_IMETHOD GetInterface(const nsIID& iid, void** result) override { return QueryInterface(iid, result); }

  // Hands out a new reference to itself, as a DOM getter would.
  nsresult GetSelf(nsIDOMEventTarget** out) {
    *out = static_cast<nsIDOMEventTarget*>(this);
    AddRef();
    return NS_OK;
  }

  std::uint32_t refs = 0;
};

}  // namespace xpcom_test
