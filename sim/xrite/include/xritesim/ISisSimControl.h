// Controls of the i1iSis reader stand-in for tests: exported by the stand-in
// "EyeOne_iSis.dll" besides the reader functions, never used by the programs.
#pragma once

#include <contracts/XriteSdk.h>

extern "C" {

// Forgets everything (options, the sheet, the operator, call counts) and
// starts afresh from the scenario text, as if it had been given through the
// environment. 0, or 1 when the text has a fault (described on standard
// error; the reader then answers as not connected).
ISIS_API int XRITE_CALL ISISSIM_Load(const char* scenario);

// A fact of the simulated reader as text (see sim/README.md for the keys),
// written NUL-terminated into buffer; 0, or 9 for an unknown key, 14 when
// the buffer is too small.
ISIS_API int XRITE_CALL ISISSIM_GetState(const char* key, char* buffer, unsigned int size);

} // extern "C"
