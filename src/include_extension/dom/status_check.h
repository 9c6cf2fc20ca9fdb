// The status check every DOM call of the component goes through.
//
// NSOK(expr) evaluates a status, traces a failure as the error line
// "NSOK(<expr>) = 0x<status> [<line> : <source>]" and returns the status unchanged. NSPTR(p)
// does the same for a pointer (null counts as E_POINTER), NSBOOLPTR(c) for a condition. Calls
// chain as guard clauses, tested with NS_FAILED/NS_SUCCEEDED and never as a bare integer:
//
//   NS_RETURN_IF_FAILED(node->GetOwnerDocument(getter_AddRefs(doc)));
//   NS_RETURN_IF_NULL(doc);
//   NSOK_IGNORED(input->Focus());      // a failure is traced and deliberately not acted on
//
// The <source> of a line is declared once per file, at file scope, so that files can move
// without changing their trace lines:
//
//   QV_TRACE_SOURCE("include_extension/Utils.cpp");
#pragma once

#include "xpcom/nscore.h"

namespace qvext::dom {

// Traces a failed status with the checked expression and its source location; returns status.
nsresult check_status(nsresult status, const char* expression, int line, const char* source) noexcept;

}  // namespace qvext::dom

#define QV_TRACE_SOURCE(name) \
  namespace {                 \
  [[maybe_unused]] constexpr const char kTraceSource[] = name; \
  }

#define NSOK(expr) ::qvext::dom::check_status((expr), #expr, __LINE__, kTraceSource)
#define NSPTR(ptr) \
  ::qvext::dom::check_status(((ptr) != nullptr) ? NS_OK : NS_ERROR_INVALID_POINTER, #ptr, __LINE__, kTraceSource)
#define NSBOOLPTR(cond) \
  ::qvext::dom::check_status((cond) ? NS_OK : NS_ERROR_INVALID_POINTER, #cond, __LINE__, kTraceSource)

// Returns the failed status of a checked call from the enclosing function.
#define NS_RETURN_IF_FAILED(expr)                  \
  do {                                             \
    const nsresult qv_status_ = NSOK(expr);        \
    if (NS_FAILED(qv_status_)) return qv_status_;  \
  } while (0)

// Returns E_POINTER (traced) from the enclosing function when ptr is null.
#define NS_RETURN_IF_NULL(ptr)                     \
  do {                                             \
    const nsresult qv_status_ = NSPTR(ptr);        \
    if (NS_FAILED(qv_status_)) return qv_status_;  \
  } while (0)

// A checked call whose failure is traced and then deliberately not acted on.
#define NSOK_IGNORED(expr) static_cast<void>(NSOK(expr))
