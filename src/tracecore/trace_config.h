// What the three configuration exports do; the DLL's exported functions call these.
#pragma once

namespace tracecore {

constexpr int last_known_version = 200;

// The process-wide category text; valid until the next call.
const char* gettraceinfo_text() noexcept;

// Applies a settraceinfo text: writes the component's mask "zem_qvffcli" under the tracing key
// and puts it in force in this process. Returns -1 for the "all" switches, the mask written
// for a component entry, and the mask in force when the text asks nothing of the component or
// the value cannot be written.
int settraceinfo_apply(const char* text) noexcept;

}  // namespace tracecore
