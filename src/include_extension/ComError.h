// The failure of an operation that carries a status code of the component model rather than a
// message. Raised inside operations and caught at the public entries (EntryGuard.h), where it
// is traced with "com" and its status.
#pragma once

#include "xpcom/nscore.h"

namespace errors {

class com_error {
 public:
  explicit com_error(nsresult status) noexcept : status_(status) {}
  nsresult status() const noexcept { return status_; }

 private:
  nsresult status_;
};

}  // namespace errors
