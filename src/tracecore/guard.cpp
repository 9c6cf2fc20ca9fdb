/*
 * Turns each kind of exception caught by guarded() into one trace line.
 */
#include "tracecore/guard.h"

#include <cstdio>

#include "tracecore/trace.h"

namespace tracecore {

void trace_std_exception(const char* what) noexcept {
  char text[400];
  // The message is cut to fit the 400-byte buffer, and a null what() is traced as "std: ".
  std::snprintf(text, sizeof text, "std: %s", what ? what : "");
  QV_TRACE_ERROR(text, status_failure);
}

void trace_com_error(status_t status) noexcept {
  if (status_failed(status)) {
    QV_TRACE_ERROR("com", status);
  } else {
    QV_TRACE("com 0x%X", status);
  }
}

void trace_unknown_exception() noexcept { QV_TRACE_ERROR("oo", status_failure); }

}  // namespace tracecore
