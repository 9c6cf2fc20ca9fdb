// The named mutex that serialises trace records: "Global\QVMAX_tracemutex_%04X" with the
// process ID. It is created with an explicit security descriptor (owner and primary group of
// the process token; generic-all for Authenticated Users, Local System, Administrators and
// Users) so that any integrity level in the process can open it; when creation is refused for
// lack of access the existing mutex is opened instead.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "tracecore/trace.h"

namespace tracecore {

std::wstring record_mutex_name(DWORD process_id);

// nullptr when the mutex can be neither created nor opened (the tracer then keeps its
// in-process lock).
std::unique_ptr<record_lock_t> make_record_mutex();

}  // namespace tracecore
