// The root of every interface: identity by interface identifier and a reference count.
// Interfaces are abstract classes with no data and no virtual destructor, so that their
// table of methods is the same on both sides of a module boundary: slot 0 QueryInterface,
// 1 AddRef, 2 Release, then the interface's own methods in declaration order. Every method is
// declared NS_IMETHOD, with the calling convention the host calls it with.
#pragma once

#include "xpcom/nsID.h"
#include "xpcom/nscore.h"

class nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{00000000-0000-0000-C000-000000000046}");

  // On success stores the object's view for `iid` in *result with one reference added;
  // otherwise stores null and returns NS_ERROR_NO_INTERFACE.
  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) = 0;
  NS_IMETHOD_(std::uint32_t) AddRef() = 0;
  NS_IMETHOD_(std::uint32_t) Release() = 0;

 protected:
  ~nsISupports() = default;
};
