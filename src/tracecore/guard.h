// The catch-all guard around the work of every public entry (the browser's methods, the module
// entry and factory, exported functions, window procedures, handlers): nothing that the work
// throws leaves it. A standard exception is traced as the error "std: <message>" with status
// 0x80004005, a com_error as "com" (an error with its status when the status is a failure, the
// line "com 0x<status>" otherwise), anything else as the error "oo" with status 0x80004005.
//
//   if (!tracecore::guarded([&] { do_the_work(); })) return NS_ERROR_FAILURE;
#pragma once

#include <cstdint>
#include <exception>
#include <utility>

namespace tracecore {

// A status of the component model: bit 31 set means failure. Kept as a plain 32-bit value so
// that the tracer does not depend on the component-model headers.
using status_t = std::uint32_t;

constexpr status_t status_failure = 0x80004005u;

constexpr bool status_failed(status_t status) noexcept { return (status & 0x80000000u) != 0; }

// The failure of an operation that carries a status rather than a message. Raised inside
// operations and caught by guarded(), where it is traced with "com" and its status.
class com_error : public std::exception {
 public:
  explicit com_error(status_t status) noexcept : status_(status) {}
  status_t status() const noexcept { return status_; }
  const char* what() const noexcept override { return "com"; }

 private:
  status_t status_;
};

void trace_std_exception(const char* what) noexcept;
void trace_com_error(status_t status) noexcept;
void trace_unknown_exception() noexcept;

// Runs work(); returns false when it threw.
template <class Work>
bool guarded(Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
    return true;
  } catch (const com_error& e) {
    trace_com_error(e.status());
  } catch (const std::exception& e) {
    trace_std_exception(e.what());
  } catch (...) {
    trace_unknown_exception();
  }
  return false;
}

}  // namespace tracecore
