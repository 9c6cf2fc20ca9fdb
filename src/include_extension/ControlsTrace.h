// Tracing shared by the page-control sources: the detail categories of the trace mask and the
// status checks of Utils.h with the source name every page-control line carries.
//
// The control model, labels, collection and fill-in live in several files, but their failed
// DOM calls all report "include_extension/Controls" as their source, so that one filter on
// the trace finds every page-control line.
#pragma once

#include <cstdint>

#include "include_extension/TraceLevels.h"
#include "include_extension/Utils.h"
#include "tracecore/trace.h"

namespace controls_trace {

// Detail lines behind bits of the component's trace mask.
constexpr std::uint32_t cat_label = 0x80;       // label discovery
constexpr std::uint32_t cat_controls = 0x100;   // control construction, collection, form match
constexpr std::uint32_t cat_writevalue = 0x200; // values written into controls
constexpr std::uint32_t cat_fillin = 0x400;     // the fill-in pass and its submit

constexpr const char kSource[] = "include_extension/Controls.cpp";

}  // namespace controls_trace

#define CTL_NSOK(expr) ::qv_nsok((expr), #expr, __LINE__, ::controls_trace::kSource)
#define CTL_NSPTR(ptr) \
  ::qv_nsok(((ptr) != nullptr) ? NS_OK : NS_ERROR_INVALID_POINTER, #ptr, __LINE__, ::controls_trace::kSource)
#define CTL_NSBOOLPTR(cond) \
  ::qv_nsok((cond) ? NS_OK : NS_ERROR_INVALID_POINTER, #cond, __LINE__, ::controls_trace::kSource)

// An error line ("E" record): the status, then the text.
#define CTL_ERROR(text, status) QV_TRACE_ERROR((text), (status))
