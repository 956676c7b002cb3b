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

// A latch: the nth call from now (1 the next) of the function ISIS_<call>
// (for ISIS_SetOption only with that key; NULL or "" any key) waits, before
// it does anything, until ISISSIM_Release. Other calls go on meanwhile. A new
// latch or ISISSIM_Load replaces the old one.
ISIS_API void XRITE_CALL ISISSIM_HoldCall(const char* call, const char* key, unsigned int nth);
// Waits until the latch holds a call: 0, or 1 after timeoutMs.
ISIS_API int XRITE_CALL ISISSIM_WaitHeld(unsigned int timeoutMs);
// Lets the held call go on and disarms the latch.
ISIS_API void XRITE_CALL ISISSIM_Release(void);
// The reader is lost now: every later call answers 1.
ISIS_API void XRITE_CALL ISISSIM_Disconnect(void);

} // extern "C"
