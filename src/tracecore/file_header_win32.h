// Gathers the values of the trace-file header from the system, the module and the registry.
#pragma once

#include <windows.h>

#include "tracecore/file_header.h"

namespace tracecore {

// module: the module whose file version the header names (the one that holds the tracer).
file_header_t gather_file_header(HMODULE module);

// The module that holds this code (the DLL in the product, the program in tests).
HMODULE tracer_module() noexcept;

}  // namespace tracecore
