// Counting and failing DOM calls. Every DOM method of the model starts with DOCMODEL_CALL(name)
// where name is "interface::method". The call is counted; when an injected fault matches it,
// the method returns the fault's status without doing anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xpcom/nscore.h"

namespace docmodel {

// One call site; registered once per process on its first use.
class call_site_t {
 public:
  explicit call_site_t(const char* name) noexcept;
  const char* name() const noexcept { return name_; }
  std::uint32_t index() const noexcept { return index_; }

 private:
  const char* name_;
  std::uint32_t index_;
};

// Names of every call site registered so far, by index.
std::string_view call_site_name(std::uint32_t index) noexcept;
std::uint32_t call_site_count() noexcept;

// A failure to inject.
struct fault_t {
  std::string call = "*";           // "interface::method", or "*" for every DOM call
  nsresult status = NS_ERROR_FAILURE;
  std::uint64_t nth = 0;            // fail only the nth matching call (1-based); 0: any
  double rate = 1.0;                // otherwise, the share of matching calls that fail
  std::uint64_t seed = 1;           // for the rate: the same seed fails the same calls
  std::uint32_t node = 0;           // only calls on the node with this serial number (0: any)
};

}  // namespace docmodel

// Counts a DOM call and returns the injected fault's status when one fires.
#define DOCMODEL_CALL(name)                                                                 \
  do {                                                                                      \
    static const ::docmodel::call_site_t docmodel_site_(name);                              \
    if (nsresult docmodel_fault_ = this->page_->enter(docmodel_site_, this->call_serial())) \
      return docmodel_fault_;                                                               \
  } while (0)
