// The detail categories of the trace mask that page-control lines are traced under, and the
// trace source every page-control file declares: the control model, labels, collection and
// fill-in live in several files, but their failed DOM calls all report
// "include_extension/Controls.cpp", so that one filter on the trace finds every page-control
// line.
#pragma once

#include <cstdint>

#include "tracecore/levels.h"
#include "include_extension/dom/Utils.h"
#include "tracecore/trace.h"

#define QV_CONTROLS_TRACE_SOURCE "include_extension/Controls.cpp"

namespace qvext::controls {

// Detail lines behind bits of the component's trace mask.
constexpr std::uint32_t cat_label = 0x80;       // label discovery
constexpr std::uint32_t cat_controls = 0x100;   // control construction, collection, form match
constexpr std::uint32_t cat_writevalue = 0x200; // values written into controls
constexpr std::uint32_t cat_fillin = 0x400;     // the fill-in pass and its submit

}  // namespace qvext::controls
