// What manifest creation takes from Windows: the caption and class of the browser window and
// the process's executable and command line, with the system's GUID generator and clock.
#pragma once

#include <cstdint>

#include "include_extension/training/manifest_creation.h"

namespace qvext::training {

// Climbs from `browser_window` to its top-level ancestor (while the window exists and has the
// child style), whose title (or, when empty, class name) gives the caption; the window class
// is that of `browser_window` itself. The executable path (made long) and the command line
// have the first occurrence of %ProgramFiles% substituted. A call that yields nothing leaves
// its member empty.
creation_inputs_t creation_inputs_for_window(std::uintptr_t browser_window);

}  // namespace qvext::training
