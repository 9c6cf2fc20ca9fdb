/*
 * Formats and traces the three kinds of exception that run_guarded catches.
 */
#include "include_extension/EntryGuard.h"

#include <cstdio>

#include "tracecore/trace.h"

namespace qvext {

void trace_std_exception(const char* what) noexcept {
  char text[400];
  // A null message prints as "std: "; snprintf cuts longer text to 399 characters.
  std::snprintf(text, sizeof text, "std: %s", what ? what : "");
  QV_TRACE_ERROR(text, NS_ERROR_FAILURE);
}

void trace_com_error(nsresult status) noexcept {
  if (NS_FAILED(status)) {
    QV_TRACE_ERROR("com", status);
  } else {
    QV_TRACE("com 0x%X", status);
  }
}

void trace_unknown_exception() noexcept { QV_TRACE_ERROR("oo", NS_ERROR_FAILURE); }

}  // namespace qvext
