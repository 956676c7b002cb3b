// Libraries of the system that the programs load at run time.
#pragma once

#include <string>

namespace platform {

// The full path of a library in the system folder: a library of that name
// beside the program must not be picked up instead. Empty, so that nothing
// is loaded, when the folder cannot be read.
std::wstring SystemLibraryPath(const wchar_t* name);

} // namespace platform
