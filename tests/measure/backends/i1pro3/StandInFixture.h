// Drives the i1Pro3 stand-in from a test: a fresh simulated world per test,
// its facts, and waiting until its event thread has nothing left to do.
#pragma once

#include <string>

#include "I1Pro3SimControl.h"

namespace standin {

// Loads the scenario; fails the test when the text has a fault.
void Load(const std::string& scenario);
// Waits until the stand-in is idle (fails the test after 20 s).
void WaitIdle();
std::string State(const std::string& key);
int StateInt(const std::string& key);
// The handle of the n-th device of a scenario (0-based), as numbered by the
// stand-in when the scenario gives none.
inline I1Pro3DeviceHandle DeviceHandle(int n)
{
    return 0x1001 + n;
}

} // namespace standin
