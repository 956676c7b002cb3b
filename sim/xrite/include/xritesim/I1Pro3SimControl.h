// Controls of the i1Pro3 stand-in for tests: exported by the stand-in
// "i1Pro3.dll" besides the instrument functions, never used by the programs.
#pragma once

#include <contracts/XriteSdk.h>

extern "C" {

// Forgets everything (devices, options, the operator, queued events; the
// event thread is stopped) and starts afresh from the scenario text, as if
// it had been given through the environment. 0, or 1 when the text has a
// fault (described on standard error; the library then lists no device).
I1PRO3_API int XRITE_CALL I1PRO3SIM_Load(const char* scenario);

// Queues a device event; the library's event thread delivers it later.
I1PRO3_API void XRITE_CALL I1PRO3SIM_RaiseEvent(I1Pro3DeviceHandle device, int event);

// Unplugs the device (it leaves the device list) and queues its removal
// event, as the operator's "unplug" does, at a moment the test chooses.
I1PRO3_API void XRITE_CALL I1PRO3SIM_Unplug(I1Pro3DeviceHandle device);

// Waits until no event is queued or being delivered and the operator has
// finished or waits for the program. 0 when idle, 1 after timeoutMs.
I1PRO3_API int XRITE_CALL I1PRO3SIM_WaitIdle(unsigned int timeoutMs);

// A fact of the simulated world as text (see sim/README.md for the keys),
// written NUL-terminated into buffer; 0, or 9 for an unknown key, 14 when
// the buffer is too small.
I1PRO3_API int XRITE_CALL I1PRO3SIM_GetState(const char* key, char* buffer, unsigned int size);

// A latch: the nth call from now (1 the next) of the function I1PRO3_<call>
// (for the option functions only with that key; NULL or "" any key) waits,
// before it does anything, until I1PRO3SIM_Release. Other calls and events
// go on meanwhile. A new latch or I1PRO3SIM_Load replaces the old one.
I1PRO3_API void XRITE_CALL I1PRO3SIM_HoldCall(const char* call, const char* key, unsigned int nth);
// Waits until the latch holds a call: 0, or 1 after timeoutMs.
I1PRO3_API int XRITE_CALL I1PRO3SIM_WaitHeld(unsigned int timeoutMs);
// Lets the held call go on and disarms the latch.
I1PRO3_API void XRITE_CALL I1PRO3SIM_Release(void);
// While hold is non-zero the event thread delivers nothing: queued events
// (an unplug's removal among them) wait, and so does the operator.
I1PRO3_API void XRITE_CALL I1PRO3SIM_HoldEvents(int hold);

} // extern "C"
