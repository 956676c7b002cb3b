// Controls of the RM-40 stand-in "orvelio.dll" for tests: exported besides
// the twelve I/O functions, never used by the programs.
#pragma once

#include <contracts/OrvelIo.h>

extern "C" {

// Forgets everything (devices, faults, the operator; the library's threads
// are stopped) and starts afresh from the scenario text, as if it had been
// given through the environment. 0, or 1 when the text has a fault
// (described on standard error; the library then reports no instrument).
ORVELIO_EXPORT int ORVELIOSIM_Load(const char* scenario);

// Waits until the operator has worked through its plan (or gave up). 0, or 1
// after timeoutMs.
ORVELIO_EXPORT int ORVELIOSIM_WaitOperator(unsigned int timeoutMs);

// A fact of the simulated world as a decimal number (see sim/README.md):
// "lines" lines the operator measured and saw accepted, "refused" lines the
// program refused, "triggers" trigger presses, "calibrations", "connected",
// "events" event bytes delivered by callback, "ahead" event bytes sent
// ahead of a reply, "strayexits" IOExit calls without a start to end. -1 for
// an unknown key.
ORVELIO_EXPORT long long ORVELIOSIM_GetState(const char* key);

// Latches for tests. Hold: the reply to the next request of that kind
// ("connect", "calibrate", "measure", "notify", "mode", "status", "result")
// is held back until Release (0, or 1 for an unknown kind); the program
// meanwhile waits in its read. WaitHeld: 0 once a reply is held, 1 after
// timeoutMs. SendEvent: the instrument sends the byte now: inside an
// exchange (events ignored, a reply pending) ahead of that reply, otherwise
// by callback; 1 when no instrument is connected.
ORVELIO_EXPORT int ORVELIOSIM_Hold(const char* request);
ORVELIO_EXPORT int ORVELIOSIM_WaitHeld(unsigned int timeoutMs);
ORVELIO_EXPORT void ORVELIOSIM_Release();
ORVELIO_EXPORT int ORVELIOSIM_SendEvent(unsigned char event);

typedef int (*OrvelIoSimLoadFn)(const char* scenario);
typedef int (*OrvelIoSimHoldFn)(const char* request);
typedef int (*OrvelIoSimWaitHeldFn)(unsigned int timeoutMs);
typedef void (*OrvelIoSimReleaseFn)();
typedef int (*OrvelIoSimSendEventFn)(unsigned char event);
typedef int (*OrvelIoSimWaitOperatorFn)(unsigned int timeoutMs);
typedef long long (*OrvelIoSimGetStateFn)(const char* key);

} // extern "C"
