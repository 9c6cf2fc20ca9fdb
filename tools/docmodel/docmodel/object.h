// Reference counting shared by every object of the document model.
//
// Counts are exact and tell tests whether the code under test released what it took:
//  - every model object counts the references handed out to callers (and those the model's
//    own transient objects hold, such as a node list's items);
//  - while an object is referenced at all, it keeps its page alive, so a caller's reference
//    never dangles even after the test dropped its page handle;
//  - objects that belong to the page's structure (nodes in a tree, documents, windows) live
//    as long as the page; everything else (lists, events, detached nodes) ends with its last
//    reference;
//  - live_objects() counts every model object and page still in memory: zero after a test
//    means nothing leaked.
#pragma once

#include <cstdint>

#include "xpcom/nscore.h"  // NS_IMETHOD_ in DOCMODEL_COUNTED

namespace docmodel {

class page_core_t;

// Model objects and pages alive in this process.
std::uint64_t live_objects() noexcept;

class object_t {
 public:
  object_t(const object_t&) = delete;
  object_t& operator=(const object_t&) = delete;

  page_core_t& page() const noexcept { return *page_; }
  std::uint32_t ref_count() const noexcept { return refs_; }

 protected:
  explicit object_t(page_core_t* page) noexcept;
  virtual ~object_t();

  std::uint32_t add_ref() noexcept;
  std::uint32_t release() noexcept;
  // Called when the last reference is gone; the default destroys the object.
  virtual void on_unreferenced() noexcept;

  page_core_t* page_;

 private:
  std::uint32_t refs_ = 0;
};

}  // namespace docmodel

// The three nsISupports methods of a model class; QueryInterface is written by each class.
#define DOCMODEL_COUNTED                                                                       \
  NS_IMETHOD_(std::uint32_t) AddRef() override { return ::docmodel::object_t::add_ref(); } \
  NS_IMETHOD_(std::uint32_t) Release() override { return ::docmodel::object_t::release(); }
