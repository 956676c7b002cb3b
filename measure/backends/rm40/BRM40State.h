// Whether the back-end's scan is armed and its line ready for a trigger,
// for tests that look at it between two operations: the back-end's users
// act on the instrument's answers, never on this state.
#pragma once

#include "backends/rm40/BRM40.h"

struct BRM40State {
    static bool IsArmed(const CBRM40& backend) { return backend.arming_.Armed(); }
    static bool IsReady(const CBRM40& backend) { return backend.arming_.Ready(); }
};
