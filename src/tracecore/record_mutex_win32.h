// The named mutex that serialises trace records: "Global\QVMAX_tracemutex_%04X" with the
// process ID. It is created with an explicit security descriptor: owner and primary group of
// the process token, and an access list that grants the mutex to the process's user and to
// Local System only. When creation is refused for lack of access the existing mutex is opened
// instead. A record waits for it at most record_wait_ms; past that the record is dropped and
// counted (see record_lock_t).
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "tracecore/trace.h"

namespace tracecore {

std::wstring record_mutex_name(DWORD process_id);

// The bound on one record's wait: far beyond any record's writing time, short enough that a
// holder that does not let go cannot freeze the browser's thread.
constexpr DWORD record_wait_ms = 100;

// nullptr when the mutex can be neither created nor opened, or its access list cannot be
// built (the tracer then keeps its in-process lock).
std::unique_ptr<record_lock_t> make_record_mutex(DWORD wait_ms = record_wait_ms);

}  // namespace tracecore
