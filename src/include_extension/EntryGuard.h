// The catch-all guard around the work of every public entry of the component: nothing that
// the work throws leaves it. A standard exception is traced as an error "std: <message>", a
// com_error as "com" (an error with its status when the status is a failure), anything else as
// the error "oo".
#pragma once

#include <exception>
#include <utility>

#include "include_extension/ComError.h"
#include "xpcom/nscore.h"

namespace qvext {

void trace_std_exception(const char* what) noexcept;
void trace_com_error(nsresult status) noexcept;
void trace_unknown_exception() noexcept;

// Runs work(); returns false when it threw.
template <class Work>
bool run_guarded(Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
    return true;
  } catch (const errors::com_error& e) {
    trace_com_error(e.status());
  } catch (const std::exception& e) {
    trace_std_exception(e.what());
  } catch (...) {
    trace_unknown_exception();
  }
  return false;
}

}  // namespace qvext
