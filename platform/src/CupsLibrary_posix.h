// libcups, for the spooler and the printer drivers alike.
#pragma once

#include "platform/DynamicLibrary.h"

namespace platform {

// Loaded when a printer or driver is first asked for: linked by import, it
// and the libraries it brings would cost every start of the program. Kept
// for the life of the process: unloading libcups at exit would cut the
// threads' state it keeps off from its owners. Not loaded when the system
// has no libcups.
const DynamicLibrary& CupsLibrary();

} // namespace platform
